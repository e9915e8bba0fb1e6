// A CHD's header, version 5: its codecs, sizes and the places of its map and
// metadata; and the CRC-16 that its map and hunks are checked with.
#include <algorithm>
#include <array>
#include <cstring>

#include "image/basics.h"
#include "image/chd_format.h"

namespace {

// Larger than any CD (99 minutes are 445500 frames), small enough that the
// map of one-frame hunks stays a few megabytes; and larger than a DVD of two
// layers, whose map of hunks of two sectors stays a few tens of megabytes.
constexpr std::uint64_t max_cd_logical_bytes = std::uint64_t{1} << 31;
constexpr std::uint64_t max_dvd_logical_bytes = std::uint64_t{1} << 33;

struct CodecTag {
    std::uint32_t tag;
    ChdCodec codec;
};
constexpr std::array<CodecTag, 10> codec_tags = {{
    {0, ChdCodec::none},
    {chd_tag("zlib"), ChdCodec::zlib},
    {chd_tag("lzma"), ChdCodec::lzma},
    {chd_tag("zstd"), ChdCodec::zstd},
    {chd_tag("huff"), ChdCodec::huff},
    {chd_tag("flac"), ChdCodec::flac},
    {chd_tag("cdzl"), ChdCodec::cdzl},
    {chd_tag("cdlz"), ChdCodec::cdlz},
    {chd_tag("cdfl"), ChdCodec::cdfl},
    {chd_tag("cdzs"), ChdCodec::cdzs},
}};

bool codec_of_tag(std::uint32_t value, ChdCodec& codec) {
    for (const CodecTag& known : codec_tags) {
        if (known.tag == value) {
            codec = known.codec;
            return true;
        }
    }
    return false;
}

bool is_cd_codec(ChdCodec codec) {
    return codec == ChdCodec::cdzl || codec == ChdCodec::cdlz || codec == ChdCodec::cdfl ||
           codec == ChdCodec::cdzs;
}

}  // namespace

// Eight bytes a step (slicing by eight): table k gives the CRC of a byte
// followed by k zero bytes.
std::uint16_t chd_crc16(const unsigned char* bytes, std::size_t size) {
    using Tables = std::array<std::array<std::uint16_t, 256>, 8>;
    static constexpr Tables tables = [] {
        Tables entries{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned crc = i << 8;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
            }
            entries[0][i] = static_cast<std::uint16_t>(crc);
        }
        for (std::size_t k = 1; k < 8; ++k) {
            for (unsigned i = 0; i < 256; ++i) {
                const unsigned crc = entries[k - 1][i];
                entries[k][i] = static_cast<std::uint16_t>(crc << 8 ^ entries[0][crc >> 8]);
            }
        }
        return entries;
    }();
    unsigned crc = 0xffff;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const unsigned char* b = bytes + i;
        crc = tables[7][(crc >> 8) ^ b[0]] ^ tables[6][(crc & 0xff) ^ b[1]] ^ tables[5][b[2]] ^
              tables[4][b[3]] ^ tables[3][b[4]] ^ tables[2][b[5]] ^ tables[1][b[6]] ^
              tables[0][b[7]];
    }
    for (; i < size; ++i) {
        crc = (crc << 8 ^ tables[0][(crc >> 8) ^ bytes[i]]) & 0xffff;
    }
    return static_cast<std::uint16_t>(crc);
}

bool looks_like_chd(const ImageReader& file) {
    std::array<unsigned char, 8> head;
    return read_fully(file, 0, head.data(), head.size()) &&
           std::memcmp(head.data(), "MComprHD", head.size()) == 0;
}

ChdProblem read_chd_header(const ImageReader& file, ChdHeader& header) {
    std::array<unsigned char, chd_header_bytes> bytes{};
    if (!looks_like_chd(file)) {
        return ChdProblem::not_chd;
    }
    if (const ChdProblem problem = read_chd_bytes(file, 0, bytes.data(), 16);
        problem != ChdProblem::none) {
        return problem;
    }
    const std::uint64_t version = big_endian(bytes.data() + 12, 4);
    if (version < 5) {
        return ChdProblem::old_version;
    }
    if (version > 5) {
        return ChdProblem::newer_version;
    }
    if (const ChdProblem problem = read_chd_bytes(file, 0, bytes.data(), bytes.size());
        problem != ChdProblem::none) {
        return problem;
    }
    if (big_endian(bytes.data() + 8, 4) != chd_header_bytes) {
        return ChdProblem::damaged;
    }
    // What the file holds first: a codec not known here matters only for a
    // disc this reader would read.
    header.unit_bytes = static_cast<std::uint32_t>(big_endian(bytes.data() + 60, 4));
    if (header.unit_bytes != chd_frame_bytes && header.unit_bytes != chd_dvd_unit_bytes) {
        return ChdProblem::not_cd;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (!codec_of_tag(static_cast<std::uint32_t>(big_endian(bytes.data() + 16 + 4 * i, 4)),
                          header.codecs[i])) {
            return ChdProblem::unknown_codec;
        }
    }
    // A DVD's sectors are no CD frames for the CD codecs to split.
    if (header.unit_bytes == chd_dvd_unit_bytes &&
        std::any_of(header.codecs.begin(), header.codecs.end(), is_cd_codec)) {
        return ChdProblem::unknown_dvd_codec;
    }
    header.compressed = header.codecs[0] != ChdCodec::none;
    header.logical_bytes = big_endian(bytes.data() + 32, 8);
    header.map_offset = big_endian(bytes.data() + 40, 8);
    header.metadata_offset = big_endian(bytes.data() + 48, 8);
    header.hunk_bytes = static_cast<std::uint32_t>(big_endian(bytes.data() + 56, 4));
    std::copy_n(bytes.begin() + 64, header.raw_sha1.size(), header.raw_sha1.begin());
    std::copy_n(bytes.begin() + 84, header.sha1.size(), header.sha1.begin());
    std::copy_n(bytes.begin() + 104, header.parent_sha1.size(), header.parent_sha1.begin());
    header.has_parent = std::any_of(header.parent_sha1.begin(), header.parent_sha1.end(),
                                    [](unsigned char byte) { return byte != 0; });
    const std::uint64_t most_bytes =
        header.unit_bytes == chd_frame_bytes ? max_cd_logical_bytes : max_dvd_logical_bytes;
    if (header.hunk_bytes == 0 || header.hunk_bytes % header.unit_bytes != 0 ||
        header.hunk_bytes > chd_max_hunk_bytes || header.logical_bytes == 0 ||
        header.logical_bytes > most_bytes || header.map_offset < chd_header_bytes ||
        header.map_offset >= file.size ||
        (header.metadata_offset != 0 && header.metadata_offset < chd_header_bytes)) {
        return ChdProblem::damaged;
    }
    header.hunk_count = static_cast<std::uint32_t>((header.logical_bytes + header.hunk_bytes - 1) /
                                                   header.hunk_bytes);
    return ChdProblem::none;
}
