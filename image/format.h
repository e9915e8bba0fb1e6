// What one row of the table of formats (image/formats.h) is: how a kind of
// root or data file is known from its content, and what opening it gives.
// Each format's file pair declares its row's two functions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "image/image.h"

// Why a root cannot be used as a disc image; the root problem line's words
// for each are in messages/root_problems.cpp.
enum class ImageProblem {
    none,
    unreadable,  // the host could not read what the format needs of the file
    // A read failed while the root or its data file was known and opened, at
    // any reader of the stack: OpenedImage's fault says how.
    read_failed,
    not_a_disc,     // no format knows the file
    out_of_memory,  // a reader found no memory for what opening the image needs
    no_volume,      // no ISO 9660 volume on the data track
    // The data file that a CUE sheet names, and the sheet itself.
    sheet_data_missing,
    sheet_data_not_a_file,
    sheet_data_unreadable,
    sheet_data_no_volume,
    sheet_no_data_track,
    sheet_data_not_followed,  // a share's or a device's name, which is never looked up
    // The data file of a CloneCD or Alcohol descriptor.
    descriptor_data_missing,
    descriptor_data_not_a_file,
    descriptor_data_unreadable,
    descriptor_data_no_volume,
    // A CHD as it stands.
    chd_old_version,
    chd_newer_version,
    chd_parent_missing,  // the detail: the SHA-1 it needs, a newline, the folder searched
    chd_not_cd,
    chd_unknown_codec,
    chd_damaged,
    chd_no_data_track,
    chd_parent_chain_damaged,
    chd_unknown_dvd_codec,
    // An ECM file whose records do not hold together.
    ecm_damaged,
    // Files that hold an image, or something else, that has to be unpacked
    // or is no image of a CD.
    zip_archive,
    seven_zip_archive,
    rar_archive,
    gzip_file,
    xz_file,
    pbp_file,
    cso_file,
    // A playlist, whose entries the host resolves as roots of their own.
    playlist,
};

// What is wrong with the data file a root names, in the words of the root's
// kind.
struct DataFileProblems {
    ImageProblem missing;
    ImageProblem not_a_file;
    ImageProblem unreadable;
    ImageProblem no_volume;
    ImageProblem not_followed;
};

// A thread that a reader started through its options; destroying it waits
// for it to end.
class ReaderThread {
  public:
    virtual ~ReaderThread() = default;
};
using ReaderThreadPointer = std::unique_ptr<ReaderThread>;

// For the readers that decode with threads of their own.
struct ReaderOptions {
    // Starts a worker thread running `body`, with a stack of about
    // `stack_bytes`; null when the system starts none. Unset, the standard
    // library's threads, whose stacks are the system's default size.
    std::function<ReaderThreadPointer(std::function<void()> body, std::size_t stack_bytes)>
        start_thread;
    // Called first by every worker thread (for instance to block signals).
    std::function<void()> start_worker;
    // Asked while a read waits for a worker; true ends the read as failed.
    std::function<bool()> interrupted;
    // Worker threads; 0 for one per core of the machine.
    unsigned workers = 0;
    // No worker threads: the reading thread decodes, as it does when the
    // system starts none.
    bool no_threads = false;
};

class ImageHost;

// What a format gives the file it is opened on.
struct FormatInput {
    // The file; a container takes it, and its reader then owns it.
    ReaderPointer& file;
    // The file's own name, without its folder, from which a descriptor's
    // data file is named.
    std::string_view name;
    const ReaderOptions& options;
    // The host, for the files a format finds beside the file.
    ImageHost& host;
};

// What a format makes of a file: a problem, or where the data track lies.
struct FormatOpening {
    ImageProblem problem = ImageProblem::none;
    std::string detail;  // what the problem names, as ImageProblem says
    // A container's reader of the track's sectors, which owns the file; or,
    // where no track is given, of the file it encodes, which then stands in
    // the file's place and is known as that file would be.
    ReaderPointer reader;
    // Where the data track lies exactly: in the container's reader, in the
    // file, or in the data file it names.
    std::optional<DataTrack> track;
    // Else where to look for it in the data file.
    TrackPlace place{0, 0};
    // The data file the root names, as it writes it; empty for none.
    std::string data_file;
    const DataFileProblems* data_problems = nullptr;
};

FormatOpening no_disc(ImageProblem problem);

struct ImageFormat {
    const char* name;  // for the tests and the fuzzer
    bool (*detect)(const ImageReader& file);
    FormatOpening (*open)(FormatInput input);
    // A data file of this format, which a sheet or descriptor names, opens as
    // one in place of the track the root gives.
    bool opens_as_data_file;
};
