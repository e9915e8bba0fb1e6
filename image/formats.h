// The table of formats and the reader stack of a drive. What a root file is
// comes from what it holds, never from its name: each kind of root is one row,
// found by its content, that says where the data track lies, in the root
// itself, in a container's reader that wraps it, or in a data file that it
// names. A data file opens through the same table, so that one which is
// itself a container opens as one. The host gives the files; nothing here
// makes a host call.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "image/archives.h"
#include "image/basics.h"
#include "image/chd.h"
#include "image/ecm.h"
#include "image/format.h"
#include "image/image.h"
#include "image/playlist.h"

// The rows of the formats that image.h reads, in formats.cpp.
bool is_raw_image(const ImageReader& file);
FormatOpening open_cue_sheet(FormatInput input);
FormatOpening open_clonecd_descriptor(FormatInput input);
FormatOpening open_alcohol_descriptor(FormatInput input);
FormatOpening open_nero_image(FormatInput input);
FormatOpening open_raw_image(FormatInput input);

// Those that a signature shows come first; a raw image is what is left.
inline constexpr std::array image_formats{
    ImageFormat{"CHD", looks_like_chd, open_chd_format, true},
    ImageFormat{"ECM", looks_like_ecm, open_ecm_format, true},
    ImageFormat{"CloneCD", is_clonecd_descriptor, open_clonecd_descriptor, false},
    ImageFormat{"Alcohol", is_alcohol_descriptor, open_alcohol_descriptor, false},
    ImageFormat{"Nero", is_nero_image, open_nero_image, false},
    ImageFormat{"archive", is_archive, open_archive, false},
    ImageFormat{"CUE sheet", is_cue_sheet, open_cue_sheet, false},
    ImageFormat{"playlist", is_playlist, open_playlist, false},
    ImageFormat{"raw or ISO image", is_raw_image, open_raw_image, false},
};

// A drive's readers: the top one, which owns those below it, and the volume
// read through it. Destroying the stack closes its readers, the top first.
struct ImageStack {
    ReaderPointer reader;
    Volume volume{};
    // The data file's name as the host found it, when a sheet or descriptor
    // named one; empty when the root is the image.
    std::string data_file;
};

// Tells the stack's top reader which files of its volume will be read, in
// the order they will be read.
inline void expect_reads(ImageStack& stack, const std::vector<Extent>& files) {
    const DataTrack& track = stack.volume.track;
    std::vector<ByteSpan> spans;
    spans.reserve(files.size());
    for (const Extent& file : files) {
        const std::uint64_t sectors = (std::uint64_t{file.size} + user_bytes - 1) / user_bytes;
        spans.push_back({track.start + std::uint64_t{file.sector} * track.layout.stride,
                         sectors * track.layout.stride});
    }
    stack.reader->expect_reads(spans);
}

// What the host does for the table: it opens the data file that a root
// names, written as the root writes it, and the CHD files beside the root or
// that data file, for a child CHD's parent.
// not_followed: the name is a share's or a device's, which is never looked up.
enum class DataFileRefusal { none, missing, not_a_file, unreadable, not_followed };
struct DataFileOpened {
    DataFileRefusal refusal;
    ReaderPointer reader;   // when refusal is none
    std::string shown;      // the name as a root problem's line shows it
    std::string file_name;  // the file's own name, as the host found it
};
class ImageHost : public ChdNeighbours {
  public:
    virtual DataFileOpened open_data_file(std::string_view written) = 0;

  protected:
    ~ImageHost() = default;
};

struct OpenedImage {
    ImageProblem problem;
    std::string detail;  // the data file's name as shown, for a problem of it
    ImageStack stack;    // when problem is none
    ImageFault fault{};  // for read_failed: the first reader that failed, and how
};
// The image that a root file stands for; `name` is the root's own name,
// without its folder. The stack takes the root's reader.
OpenedImage open_image(ReaderPointer root, std::string_view name, ImageHost& host,
                       const ReaderOptions& options);
// The 2048-byte sectors of a CD device.
OpenedImage open_sectors(ReaderPointer device);
