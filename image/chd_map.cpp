// A CHD's map of hunks: compressed (a Huffman code of the hunks' types, then
// their lengths, CRCs and offsets, checked by the CRC of the map expanded),
// or for an uncompressed file, one number per hunk.
#include <algorithm>
#include <array>
#include <vector>

#include "image/basics.h"
#include "image/chd_format.h"
#include "image/chd_huffman.h"

namespace {

// The map's types of hunk: codecs 0 to 3, then these.
enum MapType : std::uint8_t {
    map_codec_3 = 3,
    map_none = 4,
    map_self = 5,
    map_parent = 6,
    map_repeat_short = 7,
    map_repeat_long = 8,
    map_self_same = 9,
    map_self_next = 10,
    map_parent_here = 11,
    map_parent_same = 12,
    map_parent_next = 13,
    map_symbols = 16,
};

// The map's types in a canonical Huffman code of 16 symbols of at most 8 bits.
constexpr unsigned map_code_bits = 8;

// The code lengths, run-length coded in 4-bit numbers: 1 escapes; 1 1 is a
// single 1, 1 L N is N + 3 times L.
bool read_huffman_code(ChdBits& bits, ChdHuffmanCode& code) {
    std::array<std::uint8_t, map_symbols> lengths{};
    std::size_t count = 0;
    while (count < map_symbols) {
        unsigned length = bits.read(4);
        std::size_t repeat = 1;
        if (length == 1) {
            length = bits.read(4);
            if (length != 1) {
                repeat = bits.read(4) + 3;
            }
        }
        if (repeat > map_symbols - count) {
            return false;
        }
        std::fill_n(lengths.begin() + count, repeat, static_cast<std::uint8_t>(length));
        count += repeat;
    }
    return code.assign(lengths.data(), lengths.size(), map_code_bits) && !bits.overrun();
}

std::uint8_t read_symbol(ChdBits& bits, const ChdHuffmanCode& code) {
    return static_cast<std::uint8_t>(code.read_symbol(bits));
}

void put_be(unsigned char* out, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

// The 16 bytes before the compressed map's bits.
struct MapHead {
    std::uint64_t map_bytes;
    std::uint64_t first_offset;  // of the first hunk's bytes in the file; 0 for none
    std::uint16_t crc;           // of the map expanded to 12 bytes a hunk
    unsigned length_bits;
    unsigned self_bits;
    unsigned parent_bits;
};

ChdProblem read_map_head(const ImageReader& file, const ChdHeader& header, MapHead& head) {
    std::array<unsigned char, 16> bytes;
    if (const ChdProblem problem =
            read_chd_bytes(file, header.map_offset, bytes.data(), bytes.size());
        problem != ChdProblem::none) {
        return problem;
    }
    head = {big_endian(bytes.data(), 4),
            big_endian(bytes.data() + 4, 6),
            static_cast<std::uint16_t>(big_endian(bytes.data() + 10, 2)),
            bytes[12],
            bytes[13],
            bytes[14]};
    // Every hunk takes at most a symbol, a length, a CRC and an offset.
    const std::uint64_t most_bytes = 64 + std::uint64_t{header.hunk_count} * 16;
    if (head.length_bits > 32 || head.self_bits > 32 || head.parent_bits > 32 ||
        head.map_bytes > most_bytes || head.map_bytes > file.size - header.map_offset ||
        (head.first_offset != 0 && head.first_offset < chd_header_bytes) ||
        head.first_offset > file.size) {
        return ChdProblem::damaged;
    }
    return ChdProblem::none;
}

// Each hunk's type, from the Huffman code and its run-length escapes.
std::vector<std::uint8_t> read_hunk_types(ChdBits& bits, const ChdHuffmanCode& code,
                                          std::uint32_t hunk_count) {
    std::vector<std::uint8_t> types(hunk_count);
    std::uint8_t last_type = 0;
    std::uint32_t repeats = 0;
    for (std::uint8_t& type : types) {
        if (repeats > 0) {
            type = last_type;
            --repeats;
            continue;
        }
        const std::uint8_t symbol = read_symbol(bits, code);
        if (symbol == map_repeat_short) {
            repeats = 2 + read_symbol(bits, code);
            type = last_type;
        } else if (symbol == map_repeat_long) {
            repeats = 2 + 16 + (std::uint32_t{read_symbol(bits, code)} << 4);
            repeats += read_symbol(bits, code);
            type = last_type;
        } else {
            type = last_type = symbol;
        }
    }
    return types;
}

// What the entries read so far carry to the next: where the next hunk's bytes
// lie, and the last hunk copied and parent unit named.
struct MapWalk {
    std::uint64_t offset;
    std::uint64_t last_self = 0;
    std::uint64_t last_parent = 0;
};

// The entry of `hunk` from its type and its fields in the bits; `type` becomes
// the type the expanded map records (map_self or map_parent for their short
// forms). False for a type that the header's codecs do not allow.
bool read_entry(ChdBits& bits, const ChdHeader& header, const MapHead& head, std::uint32_t hunk,
                std::uint8_t& type, MapWalk& walk, HunkEntry& entry) {
    const std::uint64_t units_per_hunk = header.hunk_bytes / header.unit_bytes;
    entry = {walk.offset, 0, 0, HunkKind::compressed, 0, false};
    switch (type) {
        case 0:
        case 1:
        case 2:
        case map_codec_3:
            if (header.codecs[type] == ChdCodec::none) {
                return false;
            }
            entry.codec = type;
            entry.length = bits.read(head.length_bits);
            entry.crc = static_cast<std::uint16_t>(bits.read(16));
            entry.has_crc = true;
            walk.offset += entry.length;
            return true;
        case map_none:
            entry.kind = HunkKind::uncompressed;
            entry.length = header.hunk_bytes;
            entry.crc = static_cast<std::uint16_t>(bits.read(16));
            entry.has_crc = true;
            walk.offset += entry.length;
            return true;
        case map_self:
            entry.offset = walk.last_self = bits.read(head.self_bits);
            return true;
        case map_self_next:
            ++walk.last_self;
            [[fallthrough]];
        case map_self_same:
            type = map_self;
            entry.offset = walk.last_self;
            return true;
        case map_parent:
            entry.offset = walk.last_parent = bits.read(head.parent_bits);
            return true;
        case map_parent_here:
            type = map_parent;
            entry.offset = walk.last_parent = std::uint64_t{hunk} * units_per_hunk;
            return true;
        case map_parent_next:
            walk.last_parent += units_per_hunk;
            [[fallthrough]];
        case map_parent_same:
            type = map_parent;
            entry.offset = walk.last_parent;
            return true;
        default:
            return false;
    }
}

// A copy names the hunk it copies, which may be a copy itself: the entry then
// names that one's source, so that no read follows a chain.
void resolve_copy(const std::vector<HunkEntry>& map, std::uint32_t hunk, HunkEntry& entry) {
    if (entry.offset >= hunk) {
        entry.kind = HunkKind::bad_copy;
        return;
    }
    const HunkEntry& source = map[entry.offset];
    switch (source.kind) {
        case HunkKind::copy:
            entry = {source.offset, 0, 0, HunkKind::copy, 0, false};
            break;
        case HunkKind::bad_copy:
            entry.kind = source.kind;
            break;
        case HunkKind::parent:
            entry = source;
            break;
        default:
            entry.kind = HunkKind::copy;
    }
}

// The 12 bytes of a hunk in the map expanded, which the map's CRC covers.
void put_expanded(unsigned char* record, std::uint8_t type, const HunkEntry& entry,
                  std::uint64_t recorded_offset) {
    record[0] = type;
    put_be(record + 1, entry.length, 3);
    put_be(record + 4, recorded_offset, 6);
    put_be(record + 10, entry.crc, 2);
}

ChdProblem read_compressed_map(const ImageReader& file, const ChdHeader& header,
                               std::vector<HunkEntry>& map) {
    MapHead head{};
    if (const ChdProblem problem = read_map_head(file, header, head); problem != ChdProblem::none) {
        return problem;
    }
    std::vector<unsigned char> bytes(head.map_bytes);
    if (const ChdProblem problem =
            read_chd_bytes(file, header.map_offset + 16, bytes.data(), bytes.size());
        problem != ChdProblem::none) {
        return problem;
    }
    ChdBits bits(bytes.data(), bytes.size());
    ChdHuffmanCode code;
    if (!read_huffman_code(bits, code)) {
        return ChdProblem::damaged;
    }
    std::vector<std::uint8_t> types = read_hunk_types(bits, code, header.hunk_count);
    map.resize(header.hunk_count);
    std::vector<unsigned char> expanded(std::size_t{header.hunk_count} * 12);
    MapWalk walk{head.first_offset};
    for (std::uint32_t hunk = 0; hunk < header.hunk_count; ++hunk) {
        HunkEntry& entry = map[hunk];
        std::uint8_t& type = types[hunk];
        if (!read_entry(bits, header, head, hunk, type, walk, entry)) {
            return ChdProblem::damaged;
        }
        const std::uint64_t recorded_offset = entry.offset;
        if (type == map_self) {
            resolve_copy(map, hunk, entry);
        } else if (type == map_parent) {
            entry.kind = HunkKind::parent;
        }
        put_expanded(expanded.data() + std::size_t{hunk} * 12, type, entry, recorded_offset);
    }
    if (bits.overrun() || chd_crc16(expanded.data(), expanded.size()) != head.crc) {
        return ChdProblem::damaged;
    }
    return ChdProblem::none;
}

ChdProblem read_plain_map(const ImageReader& file, const ChdHeader& header,
                          std::vector<HunkEntry>& map) {
    std::vector<unsigned char> bytes(std::size_t{header.hunk_count} * 4);
    if (const ChdProblem problem =
            read_chd_bytes(file, header.map_offset, bytes.data(), bytes.size());
        problem != ChdProblem::none) {
        return problem;
    }
    map.resize(header.hunk_count);
    for (std::uint32_t hunk = 0; hunk < header.hunk_count; ++hunk) {
        const std::uint64_t block = big_endian(bytes.data() + std::size_t{hunk} * 4, 4);
        map[hunk] = {block * header.hunk_bytes,
                     header.hunk_bytes,
                     0,
                     block == 0 ? HunkKind::zeros : HunkKind::uncompressed,
                     0,
                     false};
    }
    return ChdProblem::none;
}

}  // namespace

ChdProblem read_chd_map(const ImageReader& file, const ChdHeader& header,
                        std::vector<HunkEntry>& map) {
    return header.compressed ? read_compressed_map(file, header, map)
                             : read_plain_map(file, header, map);
}
