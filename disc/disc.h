// Disc files, from whatever a drive letter stands for: a folder (a mounted CD
// or a copy of the disc, or on Windows the drive of that letter itself), a
// disc image or CUE sheet, or a CD device. A disc path names a file on the game's CD in
// the form the tool shows it: drive letter, ":\", then names separated by
// backslashes, such as q:\VX05_PCM\0521.MUS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/read_result.h"

// A drive letter is an ASCII letter of either case; the variable that maps
// it, VXTRACT_DRIVE_ and the letter in upper case, names its disc.
bool is_drive_letter(char character);
std::string drive_variable(char letter);
// The root that a drive variable's value names, read as users write it: the
// double quotes around it that cmd's set keeps and Explorer's "Copy as path"
// adds are dropped, and a leading ~, alone or before a separator, is the home
// folder (HOME; USERPROFILE on Windows) where that is known.
std::string drive_root_of(const std::string& value);

struct DiscFile;
// Closes the disc file, for the unique_ptr that owns it.
struct DiscFileCloser {
    void operator()(DiscFile* file) const;
};
using OpenDiscFile = std::unique_ptr<DiscFile, DiscFileCloser>;

// The drive letters of one run. Each is resolved at its first disc path to
// what it stands for and keeps that until the object goes, which closes what
// they hold; the disc files opened from them go first.
class DiscDrives {
  public:
    DiscDrives();
    ~DiscDrives();
    DiscDrives(const DiscDrives&) = delete;
    DiscDrives& operator=(const DiscDrives&) = delete;

    // Opens a disc file for reading from its first byte; or the not-found
    // failure, with the line that says why: its drive cannot be used, the
    // answer is no letter, the file is not on the disc, the system refused
    // it.
    OrFailure<OpenDiscFile> open(const std::string& disc_path);

    // The health of the image a letter stands for, read sector by sector as
    // a drive reads it, for a check of the whole disc.
    struct Checked {
        enum class Kind { image, folder, unusable } kind;
        TextLine problem;  // the drive's line, for one that cannot be used
        std::string root;  // as the host names it
        std::string data_file;
        TrackHealth track;
        std::optional<OwnedReader::WholeCheck> whole;  // of a container that checks itself
    };
    Checked check(char letter,
                  const std::function<bool(std::uint64_t done, std::uint64_t all)>& progress);
    // Where a disc file lies on an image's track, for the samples a sector
    // holds; none on a folder or for a file that is not there.
    struct Place {
        std::uint64_t first_sector;
        std::uint64_t size;
    };
    std::optional<Place> place_of(const std::string& disc_path);
    // The disc paths the run will read, in the order it will read them, each
    // as often as it reads it: where a drive is an image, its reader is told
    // their places when the drive is resolved, and decodes them ahead.
    void expect_reads(std::vector<std::string> disc_paths);

    struct Drive;

  private:
    Drive& drive_of(char letter);
    OrFailure<OpenDiscFile> open_file(const std::string& disc_path);

    // One per byte value of the drive letter, made at its first disc path.
    std::array<std::unique_ptr<Drive>, 256> drives_;
    std::vector<std::string> expected_;
};

using DiscRead = ReadResult;

// Fills the buffer from the file; fewer bytes than asked for come only at the
// end of the file or with a read error.
DiscRead read_disc_file(DiscFile* file, unsigned char* buffer, std::size_t size);
// Goes past the next `size` bytes as read_disc_file reads them, failing where
// it would fail, for a count that needs no bytes; `scratch` has room for them
// where they have to be read.
DiscRead skip_disc_file(DiscFile* file, std::size_t size, unsigned char* scratch);

// In bytes, as the host or the image's directory knows it.
std::optional<std::uint64_t> disc_file_size(const DiscFile* file);

// The lines that explain a failure of an open disc file, on standard error
// after its message: why a read failed or the file ended before `expected`
// bytes (by default its size), why a file is too large.
TextLine explain_read_failure(const DiscFile* file, const DiscRead& read,
                              std::optional<std::uint64_t> expected = std::nullopt);
TextLine explain_too_large(const DiscFile* file);
