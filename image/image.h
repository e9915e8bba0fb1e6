// The game's disc read from an image of it: an ISO 9660 image, the data track
// of a CUE sheet, a raw image of 2352- or 2448-byte sectors, or a CD device's
// 2048-byte sectors. Portable code with no host calls: the host reads the
// image's bytes for it through ImageReader. Every length, extent and record
// read from the image is checked against the image's size and the record's
// bounds before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the host implements: the bytes of one image file.
struct ImageRead {
    std::size_t bytes;  // read into the buffer
    bool failed;        // a read error came after those bytes
};
struct ImageReader {
    void* context;
    // Up to `size` bytes from `offset`; fewer only at the end of the file or
    // with a read error.
    ImageRead (*read_at)(void* context, std::uint64_t offset, unsigned char* buffer,
                         std::size_t size);
    std::uint64_t size;  // of the file, in bytes
};

// How the 2048 bytes of user data of each sector lie in the file.
struct SectorLayout {
    std::uint32_t stride;       // 2048, 2352 or 2448
    std::uint32_t data_offset;  // 0; 16 for mode 1; 24 for mode 2 form 1
};

// The data track of an image file: its layout, and the byte offset in the file
// of the track's sector 0.
struct DataTrack {
    SectorLayout layout;
    std::uint64_t start;
};

// What a root file is, from its first bytes: a CUE sheet, an image whose
// layout its content shows, or neither.
enum class RootContent { cue_sheet, image, unknown };
RootContent classify_root(const ImageReader& file);

// The data track of a raw or ISO image, found from its content (the primary
// volume descriptor at sector 16); none when no layout shows one.
std::optional<DataTrack> find_data_track(const ImageReader& file);

// The data track a CUE sheet names: the FILE it lies in (as the sheet writes
// it, relative to the sheet), its layout by mode (MODE1/2048, MODE1/2352,
// MODE2/2352 as form 1; MODE1/2448 and MODE2/2448 alike with subchannel) and
// its INDEX 01 as a byte offset in that file.
struct CueDataTrack {
    std::string file_name;
    DataTrack track;
};
enum class CueProblem { none, not_a_cue_sheet, no_data_track };
struct CueSheet {
    CueProblem problem;
    CueDataTrack data;  // when problem is none
};
CueSheet parse_cue_sheet(std::string_view text);

// The primary volume of a data track, and the directories read from it so
// far, shared by its copies, so that each is read once.
struct DirectoryCache;
struct Volume {
    ImageReader file;
    DataTrack track;
    std::uint64_t sector_count;  // whole sectors the file holds from the track's start
    std::uint32_t root_sector;
    std::uint32_t root_size;
    std::shared_ptr<DirectoryCache> directories;
};
std::optional<Volume> open_volume(const ImageReader& file, const DataTrack& track);

// A file of the volume.
struct Extent {
    std::uint32_t sector;
    std::uint32_t size;
};
// Follows the names from the root directory, each matched without regard to
// case and with the version suffix ";1" ignored; the last one names a file,
// the others directories. None when any is missing, or when a directory on the
// way is damaged (records that overrun, loop or leave the image).
std::optional<Extent> find_file(const Volume& volume, const std::vector<std::string_view>& names);

// Bytes of a file from `offset`, in large runs of sectors. Fewer than asked
// only at the end of the file, or with failed set when a sector cannot be
// read or the image ends inside the extent.
ImageRead read_extent(const Volume& volume, const Extent& extent, std::uint64_t offset,
                      unsigned char* buffer, std::size_t size);
