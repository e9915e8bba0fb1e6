// The parts of a CHD file read when it is opened: its header
// (chd_header.cpp), the track list of its metadata (chd_metadata.cpp) and its
// map of hunks (chd_map.cpp), each checked against the file's size and its
// own bounds. Used by the CHD reader alone.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/basics.h"
#include "image/chd.h"
#include "image/image.h"

constexpr std::size_t chd_header_bytes = 124;

// The four characters of a tag, as a big-endian number.
constexpr std::uint32_t chd_tag(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

// Bytes of the header, metadata or map: where the file ends before them it is
// damaged; where the host cannot read them, unreadable.
inline ChdProblem read_chd_bytes(const ImageReader& file, std::uint64_t offset,
                                 unsigned char* buffer, std::size_t size) {
    switch (read_exactly(file, offset, buffer, size).shortfall) {
        case Shortfall::none:
            return ChdProblem::none;
        case Shortfall::past_end:
            return ChdProblem::damaged;
        case Shortfall::failed:
            break;
    }
    return ChdProblem::unreadable;
}

// The codecs a version 5 header may name, four at most.
enum class ChdCodec : std::uint8_t { none, zlib, lzma, zstd, huff, flac, cdzl, cdlz, cdfl, cdzs };

constexpr std::uint32_t chd_frame_bytes = 2448;  // 2352 of sector, 96 of subcode
constexpr std::uint32_t chd_sector_bytes = 2352;
constexpr std::uint32_t chd_subcode_bytes = 96;
// A DVD's unit is its 2048-byte sector.
constexpr std::uint32_t chd_dvd_unit_bytes = 2048;
// Larger hunks would not leave room for a cache of a few hunks beside the
// workers' memory.
constexpr std::uint32_t chd_max_hunk_bytes = 4u << 20;

using ChdSha1 = std::array<unsigned char, 20>;

struct ChdHeader {
    std::array<ChdCodec, 4> codecs;
    bool compressed;  // codec 0 is not none: the map is compressed
    std::uint64_t logical_bytes;
    std::uint64_t map_offset;
    std::uint64_t metadata_offset;
    std::uint32_t hunk_bytes;
    std::uint32_t hunk_count;
    std::uint32_t unit_bytes;  // a CD's 2448-byte frame, or a DVD's 2048-byte sector
    ChdSha1 raw_sha1;          // of the data alone, all its logical bytes
    ChdSha1 sha1;              // of the data and metadata, by which a child names it
    ChdSha1 parent_sha1;       // all zeros where the file has no parent
    bool has_parent;
};
// The header as it stands; a parent it names is not looked for here.
ChdProblem read_chd_header(const ImageReader& file, ChdHeader& header);

// The first data track's user sectors, in frames of the CHD.
struct ChdDataTrack {
    std::uint64_t first_frame;
    std::uint64_t sector_count;
    std::uint32_t data_offset;  // of the 2048 user bytes in each frame
};
ChdProblem find_chd_data_track(const ImageReader& file, const ChdHeader& header,
                               ChdDataTrack& track);

enum class HunkKind : std::uint8_t {
    compressed,    // `length` bytes at `offset`, by codec `codec`
    uncompressed,  // a hunk's bytes at `offset`
    zeros,         // no bytes in the file: a hunk of zeros
    copy,          // the bytes of hunk `offset`, an earlier hunk that is not a copy
    bad_copy,      // a copy of itself or of a later hunk
    parent,        // the parent's bytes from unit `offset` of the parent on
};
struct HunkEntry {
    std::uint64_t offset;
    std::uint32_t length;
    std::uint16_t crc;
    HunkKind kind;
    std::uint8_t codec;  // index into the header's codecs
    bool has_crc;
};
ChdProblem read_chd_map(const ImageReader& file, const ChdHeader& header,
                        std::vector<HunkEntry>& map);

// One CHD of a disc's chain: the disc's own file first, then its parent, and
// that one's parent, each named by the one before it.
struct ChdFile {
    ImageReader file;
    ChdHeader header;
    std::vector<HunkEntry> map;
};
