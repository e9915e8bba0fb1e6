// The game's disc read from an image of it: an ISO 9660 image, the data track
// of a CUE sheet or of a CloneCD, Alcohol or Nero image, a raw image of 2352-
// or 2448-byte sectors, or a CD device's 2048-byte sectors. Portable code with no host calls: the
// host reads the image's bytes for it through ImageReader. Every length, extent and record read
// from the image is checked against the image's size and the record's bounds before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Why a read of an image failed, as the reader that failed says it; the
// explanation line's words for each kind are in messages/image_faults.cpp.
enum class ImageFaultKind : std::uint8_t {
    none,           // no reader failed: the bytes ended (the file or the track is shorter)
    unreadable,     // the host could not read the image file (error; sector, of that file)
    interrupted,    // the caller's interruption ended the read while it waited
    out_of_memory,  // a reader found no memory for what it needed (hunk; frame, for a CHD's)
    // A hunk of a CHD that cannot be used (hunk; frame, counted from the CHD's first).
    chd_hunk_unreadable,     // the host could not read it (error)
    chd_hunk_past_end,       // its bytes lie beyond the end of the file
    chd_hunk_too_long,       // its compressed length is larger than a hunk
    chd_hunk_undecodable,    // its codec's data is damaged, or decodes to the wrong size
    chd_hunk_bad_crc,        // the decoded hunk does not match its CRC
    chd_hunk_bad_reference,  // it copies itself, a later hunk or a parent's
    chd_other_thread,        // a thread other than the one that opened the CHD asked for it
    // A raw sector (sector, of the image file) whose EDC fails and whose P and
    // Q parity cannot mend it; one that a dumper marked as not read.
    sector_damaged,
    sector_not_dumped,
    // A place where the layout says a raw sector lies, which holds none.
    not_a_sector,
    // The file ends before the last sector of its volume (lacking: sectors).
    image_truncated,
};
struct ImageFault {
    ImageFaultKind kind = ImageFaultKind::none;
    int error = 0;              // the system's code (errno, or GetLastError), where the host failed
    std::uint64_t sector = 0;   // of the image file, for unreadable
    std::uint32_t hunk = 0;     // of a CHD
    std::uint64_t frame = 0;    // of a CHD, the one the read wanted
    std::uint64_t lacking = 0;  // sectors of the volume past the file's end
};

// What one read of an image gives.
struct ImageRead {
    std::size_t bytes;  // read into the buffer
    bool failed;        // a read error, or the end of the data, came after those bytes
    ImageFault fault{};
};

// What the host implements, and what each reader of a stack offers the one
// above it: the bytes of one file, or of the sectors a container decodes.
struct ImageReader {
    void* context;
    // Up to `size` bytes from `offset`; fewer only at the end of the file or
    // with a read error.
    ImageRead (*read_at)(void* context, std::uint64_t offset, unsigned char* buffer,
                         std::size_t size);
    std::uint64_t size;  // of the file, in bytes
    // Whether many small reads cost no more than one large one, as for a
    // reader that decodes in memory: then the raw sectors it holds are read
    // one by one, without the parity that only mending needs.
    bool small_reads_are_cheap = false;
};

// Bytes of a reader, from an offset.
struct ByteSpan {
    std::uint64_t offset;
    std::uint64_t size;
};

// A reader that its owner closes by destroying it; one that wraps another
// owns it and closes it after itself. Its view is what the readers of
// sectors and volumes take, valid while it lives.
class OwnedReader {
  public:
    OwnedReader() = default;
    OwnedReader(const OwnedReader&) = delete;
    OwnedReader& operator=(const OwnedReader&) = delete;
    virtual ~OwnedReader() = default;
    virtual ImageRead read_at(std::uint64_t offset, unsigned char* buffer, std::size_t size) = 0;
    virtual std::uint64_t size() const = 0;
    // The spans that its owner will read next, in the order it will read
    // them, so that a reader that decodes may decode them ahead of the reads;
    // the other readers ignore them.
    virtual void expect_reads(const std::vector<ByteSpan>& spans) { static_cast<void>(spans); }
    ImageReader view() { return {this, read_through, size(), small_reads_are_cheap()}; }
    virtual bool small_reads_are_cheap() const { return false; }
    // What a container can check of itself as a whole beyond its sectors,
    // such as the EDC that ends an ECM file; none for a reader that has
    // nothing of the kind. It reads the whole container.
    struct WholeCheck {
        const char* what;  // what it checks, as the report names it
        bool holds;
        bool readable;  // false: it could not be read to its end
    };
    virtual std::optional<WholeCheck> check_whole() { return std::nullopt; }

  private:
    static ImageRead read_through(void* context, std::uint64_t offset, unsigned char* buffer,
                                  std::size_t size) {
        return static_cast<OwnedReader*>(context)->read_at(offset, buffer, size);
    }
};
using ReaderPointer = std::unique_ptr<OwnedReader>;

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

// The data track of a raw or ISO image, found from its content (the primary
// volume descriptor at sector 16); none when no layout shows one.
std::optional<DataTrack> find_data_track(const ImageReader& file);
// The same for a track that starts at a byte offset in sectors of a given
// size, or at a sector of whichever size the content shows.
std::optional<DataTrack> find_data_track_at(const ImageReader& file, std::uint64_t start,
                                            std::uint32_t stride);
std::optional<DataTrack> find_data_track_at_sector(const ImageReader& file, std::uint64_t sector);

// The whole of a small text file, such as a sheet; none for an empty one, one
// larger than a sheet can be, or one that cannot be read.
std::optional<std::string> whole_sheet(const ImageReader& file);

// The data track a CUE sheet names: the FILE it lies in (the bytes the sheet
// writes, or their UTF-8 where the sheet is UTF-16), its layout by mode (MODE1/2048, MODE1/2352,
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
// The sheet's bytes as they are stored: UTF-8 or a code page, a byte-order
// mark or none, or UTF-16 after its mark; lines end in LF, CR LF or CR.
CueSheet parse_cue_sheet(std::string_view bytes);
// A small text file that parses as a sheet with at least one track.
bool is_cue_sheet(const ImageReader& file);

// Where a descriptor puts the data track in the file it stands for: a byte
// offset in sectors of `stride` bytes, or, where stride is 0, a sector number
// whose size the data file's content shows.
struct TrackPlace {
    std::uint64_t offset;
    std::uint32_t stride;
};
// The data track at that place, else wherever the file's content shows one,
// as in a raw image.
std::optional<DataTrack> locate_data_track(const ImageReader& file, const TrackPlace& place);

// A CloneCD descriptor (.ccd, the text beside an .img that begins with
// "[CloneCD]"): its first data track's INDEX 1.
bool is_clonecd_descriptor(const ImageReader& file);
std::optional<TrackPlace> parse_clonecd_descriptor(std::string_view text);

// An Alcohol descriptor (.mds, beside an .mdf, beginning with "MEDIA
// DESCRIPTOR"): its first data track's sector size and offset.
bool is_alcohol_descriptor(const ImageReader& file);
std::optional<TrackPlace> parse_alcohol_descriptor(const ImageReader& file);
// The data file that its footer names: "*.mdf", the descriptor's own name
// `stem` with that extension, or a name of its own as it is written (UTF-16
// as UTF-8); `stem`.mdf where the footer gives none.
std::string alcohol_data_file(const ImageReader& file, std::string_view stem);

// A Nero image (.nrg), known by the footer that ends it: its first track,
// from the footer's chunks, else after the 150-sector pregap that a
// disc-at-once image holds, else at its start.
bool is_nero_image(const ImageReader& file);
std::optional<DataTrack> find_nero_data_track(const ImageReader& file);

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
    // The sectors its primary volume descriptor says it has.
    std::uint64_t volume_sectors = 0;
};
// None where the descriptor is not there or wrong; where a read of it failed,
// `fault` (when given) says how, so that a read error is never taken for an
// image without a volume.
std::optional<Volume> open_volume(const ImageReader& file, const DataTrack& track,
                                  ImageFault* fault = nullptr);

// A file of the volume.
struct Extent {
    std::uint32_t sector;
    std::uint32_t size;
};
// Follows the names from the root directory, each matched without regard to
// case and with the version suffix ";1" ignored; the last one names a file,
// the others directories. None when any is missing, or when a directory on the
// way is damaged (records that overrun, loop or leave the image); where a
// directory on the way could not be read, `fault` (when given) says how, so
// that a read error is never taken for a missing file.
std::optional<Extent> find_file(const Volume& volume, const std::vector<std::string_view>& names,
                                ImageFault* fault = nullptr);

// The names in the root directory, as the directory records give them (a
// version suffix and a final period left out), at most `limit` of them; none
// when the directory cannot be read.
std::vector<std::string> root_names(const Volume& volume, std::size_t limit);

// The health of a data track as a drive would read it: every sector of its
// volume that the file holds read once, raw sectors checked by their EDC and
// mended where their parity can; sector numbers are the track's own.
struct TrackHealth {
    std::uint64_t sectors = 0;  // of the volume
    std::uint64_t read = 0;     // read, mended ones among them
    std::uint64_t mended = 0;
    struct Bad {
        std::uint64_t sector;       // of the track
        std::uint64_t file_sector;  // of the image file
        ImageFault fault;
    };
    std::vector<Bad> bad;       // unreadable: damaged, not dumped, or refused by the host
    std::uint64_t lacking = 0;  // past the end of the file
    bool interrupted = false;
};
// `progress` is told the sectors done of all, now and then; true from it
// ends the check, as an interruption does.
TrackHealth check_track(const Volume& volume,
                        const std::function<bool(std::uint64_t done, std::uint64_t all)>& progress);

// Bytes of a file from `offset`, in large runs of sectors. Fewer than asked
// only at the end of the file, or with failed set when a sector cannot be
// read or the image ends inside the extent.
ImageRead read_extent(const Volume& volume, const Extent& extent, std::uint64_t offset,
                      unsigned char* buffer, std::size_t size);
