// A CHD's header, its track metadata and its map. All numbers in the file are
// big-endian.
#include "image/chd_format.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "image/basics.h"
#include "platform/plain_text.h"

namespace {

// Besides being the size read for the header, this is the lowest offset accepted for the map, the
// metadata and hunk data, since none of them may lie inside the header.
constexpr std::size_t header_v5_bytes = 124;
// A CD holds at most 99 tracks; a metadata chain longer than this loops or
// is not a CD's.
constexpr std::size_t max_tracks = 99;
// Four entries for each possible track leave room for entries of other tags, which read_tracks
// steps over but still counts.
constexpr std::size_t max_metadata_entries = 4 * max_tracks;
constexpr std::uint32_t max_track_text = 1024;
// Larger than any CD (99 minutes are 445500 frames), small enough that the
// map of one-frame hunks stays a few megabytes.
constexpr std::uint64_t max_logical_bytes = std::uint64_t{1} << 31;

// Packs four characters with the first in the highest byte, so that a tag compares equal to the
// same four bytes read by big_endian: "zlib" gives 0x7a6c6962. The step through uint8_t keeps a
// character above 0x7f from spreading its sign into the higher bytes where char is signed.
constexpr std::uint32_t tag(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

struct CodecTag {
    std::uint32_t tag;
    ChdCodec codec;
};
// Tag 0 marks an unused codec slot and is listed like the others, so that codec_of_tag accepts it
// and only a nonzero, unlisted tag counts as unknown.
constexpr std::array<CodecTag, 9> codec_tags = {{
    {0, ChdCodec::none},
    {tag("zlib"), ChdCodec::zlib},
    {tag("lzma"), ChdCodec::lzma},
    {tag("zstd"), ChdCodec::zstd},
    {tag("flac"), ChdCodec::flac},
    {tag("cdzl"), ChdCodec::cdzl},
    {tag("cdlz"), ChdCodec::cdlz},
    {tag("cdfl"), ChdCodec::cdfl},
    {tag("cdzs"), ChdCodec::cdzs},
}};

// Leaves `codec` untouched when the tag is not in the table.
bool codec_of_tag(std::uint32_t value, ChdCodec& codec) {
    for (const CodecTag& known : codec_tags) {
        if (known.tag == value) {
            codec = known.codec;
            return true;
        }
    }
    return false;
}

// `outside` means the file is too short for the range, which speaks against its contents; `failed`
// means the range lies in the file but the reader could not deliver it. problem_of keeps the two
// apart for the caller.
enum class Read { ok, outside, failed };
Read read_bytes(const ImageReader& file, std::uint64_t offset, unsigned char* buffer,
                std::size_t size) {
    // Compares by subtraction because offset + size could wrap around for a huge offset taken from
    // the file. The first test must come first, as it keeps file.size - offset from wrapping.
    if (offset > file.size || file.size - offset < size) {
        return Read::outside;
    }
    // An empty range inside the file succeeds without a call to the reader, so the buffer may then
    // be null, as the data() of an empty vector can be.
    if (size == 0) {
        return Read::ok;
    }
    const ImageRead read = file.read_at(file.context, offset, buffer, size);
    return read.bytes >= size && !read.failed ? Read::ok : Read::failed;
}

// Only for a read that did not succeed: Read::ok would come out as damaged, so callers test for it
// first.
ChdProblem problem_of(Read read) {
    return read == Read::failed ? ChdProblem::unreadable : ChdProblem::damaged;
}

// ---- Track metadata ----

constexpr std::uint32_t tag_cht2 = tag("CHT2");
constexpr std::uint32_t tag_chtr = tag("CHTR");
constexpr std::uint32_t tag_chcd = tag("CHCD");

// What a track's type says of its frames' user data.
struct TrackType {
    std::string_view name;
    std::uint32_t binary;  // the number of the type in CHCD metadata
    bool data;             // not audio
    bool user_data;        // 2048 user bytes in each frame, at data_offset
    std::uint32_t data_offset;
};
// The offsets follow from what a stored frame begins with: 12 bytes of sync and 4 of header make
// 16 for MODE1_RAW, 8 more of subheader make 24 for MODE2_RAW, and a frame stored from its
// subheader on has 8. MODE2_FORM2 is data but has no 2048-byte user area, so find_chd_data_track
// turns it down.
constexpr std::array<TrackType, 8> track_types = {{
    {"MODE1", 0, true, true, 0},
    {"MODE1_RAW", 1, true, true, 16},
    {"MODE2", 2, true, true, 8},  // 2336 bytes from the subheader on
    {"MODE2_FORM1", 3, true, true, 0},
    {"MODE2_FORM2", 4, true, false, 0},
    {"MODE2_FORM_MIX", 5, true, true, 8},
    {"MODE2_RAW", 6, true, true, 24},
    {"AUDIO", 7, false, false, 0},
}};

// Built by one of the two metadata parsers. `type` points into the constant table track_types, so
// tracks can be copied and sorted freely.
struct Track {
    std::uint32_t number;
    const TrackType* type;
    std::uint64_t frames;         // stored frames, a stored pregap included
    std::uint64_t stored_pregap;  // frames before the track's first sector
    std::uint64_t padding;        // frames after it, up to a multiple of 4
};

// The whole name must match, case included. An unknown name gives null, which parse_track_text
// rejects once all fields are read.
const TrackType* type_named(std::string_view name) {
    for (const TrackType& type : track_types) {
        if (type.name == name) {
            return &type;
        }
    }
    return nullptr;
}

// A decimal number of at most 9 digits.
bool parse_number(std::string_view text, std::uint64_t& value) {
    // Nine digits stay below 10^9, so the sum below cannot overflow and the result also fits 32
    // bits. Signs and blanks are refused along with other non-digits.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:1116 PREGAP:0 PGTYPE:MODE1 ...".
bool parse_track_text(std::string_view text, Track& track) {
    // The text ends at its first NUL, or at the entry's length if it has none.
    text = text.substr(0, text.find('\0'));
    std::uint64_t number = 0;
    std::uint64_t pregap = 0;
    std::string_view pregap_type;
    bool has_number = false;
    bool has_frames = false;
    track.type = nullptr;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        // With no space left, `space` is npos and substr takes all the remaining text as the last
        // field; `text` then becomes empty and ends the loop.
        const std::string_view field = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        const std::size_t colon = field.find(':');
        // Words without a colon are passed over, as are keys not named below, so additional fields
        // do no harm. If a key occurs twice, the later value replaces the earlier.
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = field.substr(0, colon);
        const std::string_view value = field.substr(colon + 1);
        if (key == "TRACK") {
            has_number = parse_number(value, number);
        } else if (key == "TYPE") {
            track.type = type_named(value);
        } else if (key == "FRAMES") {
            has_frames = parse_number(value, track.frames);
        } else if (key == "PREGAP" && !parse_number(value, pregap)) {
            return false;
        } else if (key == "PGTYPE") {
            pregap_type = value;
        }
    }
    if (!has_number || !has_frames || track.type == nullptr || number == 0 || number > max_tracks) {
        return false;
    }
    track.number = static_cast<std::uint32_t>(number);
    // A pregap whose type begins with V is stored, and counted in FRAMES.
    track.stored_pregap = starts_with(pregap_type, 'V') ? pregap : 0;
    // The outer remainder turns 4 into 0 for a track that is already a multiple: 1116 frames need
    // no padding, 1117 leave a remainder of 1 and need 3.
    track.padding = (4 - track.frames % 4) % 4;
    // find_chd_data_track subtracts the pregap from the frames, which would wrap if the pregap
    // were longer.
    return track.stored_pregap <= track.frames;
}

// Binary CD metadata: the track count, then six numbers per track.
bool parse_binary_tracks(const unsigned char* bytes, std::size_t size, std::vector<Track>& tracks) {
    constexpr std::size_t entry = 24;
    if (size < 4) {
        return false;
    }
    const std::uint64_t count = big_endian(bytes, 4);
    // The count is limited to 99 before it is multiplied. The entry may be longer than its tracks
    // need, but not shorter.
    if (count == 0 || count > max_tracks || size < 4 + count * entry) {
        return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* at = bytes + 4 + i * entry;
        const std::uint64_t type = big_endian(at, 4);
        // The number is looked up in the `binary` column, not used as an index, so the table's
        // order is free.
        const auto known = std::find_if(track_types.begin(), track_types.end(),
                                        [&](const TrackType& t) { return t.binary == type; });
        const std::uint64_t frames = big_endian(at + 16, 4);
        const std::uint64_t padding = big_endian(at + 20, 4);
        if (known == track_types.end() || padding > 3) {
            return false;
        }
        // Tracks are numbered by their place, from 1, so they pass the numbering check in
        // read_tracks. This form names no pregap, hence the 0, and gives the padding outright
        // instead of leaving it to be computed.
        tracks.push_back({static_cast<std::uint32_t>(i + 1), &*known, frames, 0, padding});
    }
    return true;
}

// The tracks of the metadata chain, in their order on the disc.
ChdProblem read_tracks(const ImageReader& file, const ChdHeader& header,
                       std::vector<Track>& tracks) {
    std::uint64_t offset = header.metadata_offset;
    std::vector<unsigned char> data;
    bool binary = false;
    // Each entry has a 16-byte head: the tag in bytes 0 to 3, the data's length in bytes 5 to 7
    // and the offset of the next entry in bytes 8 to 15. An offset of 0 ends the chain, or means
    // there is none. Entries of other tags are skipped without reading their data.
    for (std::size_t entries = 0; offset != 0; ++entries) {
        std::array<unsigned char, 16> entry;
        // Ends a chain that leads back to itself, which would otherwise be followed forever.
        if (entries == max_metadata_entries) {
            return ChdProblem::damaged;
        }
        if (const Read read = read_bytes(file, offset, entry.data(), entry.size());
            read != Read::ok) {
            return problem_of(read);
        }
        const auto entry_tag = static_cast<std::uint32_t>(big_endian(entry.data(), 4));
        const auto length = static_cast<std::uint32_t>(big_endian(entry.data() + 5, 3));
        const bool text = entry_tag == tag_cht2 || entry_tag == tag_chtr;
        if (text || entry_tag == tag_chcd) {
            // The length is checked before the buffer grows to it. A binary entry describes the
            // whole disc by itself, so it may neither follow other tracks nor be followed by any:
            // the test of `tracks` covers the first case, `binary` the second.
            if (length > (text ? max_track_text : 4 + max_tracks * 24) ||
                (entry_tag == tag_chcd && !tracks.empty()) || binary) {
                return ChdProblem::damaged;
            }
            data.resize(length);
            if (const Read read = read_bytes(file, offset + entry.size(), data.data(), length);
                read != Read::ok) {
                return problem_of(read);
            }
            if (text) {
                Track track{};
                if (tracks.size() == max_tracks ||
                    !parse_track_text({reinterpret_cast<const char*>(data.data()), length},
                                      track)) {
                    return ChdProblem::damaged;
                }
                tracks.push_back(track);
            } else if (!parse_binary_tracks(data.data(), length, tracks)) {
                return ChdProblem::damaged;
            }
            binary = entry_tag == tag_chcd;
        }
        offset = big_endian(entry.data() + 8, 8);
    }
    // A well-formed chain without track entries, or no chain at all, means the CHD holds something
    // other than a CD.
    if (tracks.empty()) {
        return ChdProblem::not_cd;
    }
    // Track n is the n-th entry; they may stand in the chain in any order.
    std::sort(tracks.begin(), tracks.end(),
              [](const Track& a, const Track& b) { return a.number < b.number; });
    // After sorting, the numbers must run 1, 2, 3 without gaps or repeats: 1, 2, 2 fails at the
    // third place, where 3 is due.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].number != i + 1) {
            return ChdProblem::damaged;
        }
    }
    return ChdProblem::none;
}

// ---- The compressed map ----

// MSB-first bits; reading past the end sets overrun and gives zeros.
struct BitReader {
    const unsigned char* bytes;
    std::size_t size;
    std::uint64_t position = 0;  // in bits
    bool overrun = false;

    std::uint32_t read(unsigned count) {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            // The upper bits of the position choose the byte and the lower three the bit, highest
            // first: position 10 is byte 1, shifted right by 7 - 2 = 5.
            const std::uint64_t byte = position >> 3;
            unsigned bit = 0;
            if (byte < size) {
                bit = (bytes[byte] >> (7 - (position & 7))) & 1;
            } else {
                overrun = true;
            }
            // The position moves on even past the end, and overrun stays set, so a caller can
            // decode a whole run of values and test overrun once afterwards.
            ++position;
            value = value << 1 | bit;
        }
        return static_cast<std::uint32_t>(value);
    }
};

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

// The canonical Huffman code of the map's types: 16 symbols of at most 8 bits,
// looked up by the next 8 bits. Codes are numbered from the longest length
// down. An unassigned pattern reads as symbol 0 of no bits, as the format's
// own reader has it, so that a code with one symbol of length 1 works.
constexpr unsigned huffman_max_bits = 8;
// Indexed by the next 8 bits of the stream. A code shorter than 8 bits fills every entry that
// begins with it, so one lookup gives both the symbol and how many bits to consume.
struct HuffmanCode {
    std::array<std::uint8_t, 1u << huffman_max_bits> symbol{};
    std::array<std::uint8_t, 1u << huffman_max_bits> length{};
};

// The code lengths, run-length coded in 4-bit numbers: 1 escapes; 1 1 is a
// single 1, 1 L N is N + 3 times L.
bool read_huffman_code(BitReader& bits, HuffmanCode& code) {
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
        // Four bits can give lengths up to 15, but the table holds only 8. A run must end within
        // the 16 symbols: 1 0 5 sets eight lengths to 0 and fails if fewer than eight remain.
        if (repeat > map_symbols - count || length > huffman_max_bits) {
            return false;
        }
        std::fill_n(lengths.begin() + count, repeat, static_cast<std::uint8_t>(length));
        count += repeat;
    }
    std::array<std::uint32_t, huffman_max_bits + 1> first{};
    std::array<std::uint32_t, huffman_max_bits + 1> histogram{};
    for (const std::uint8_t length : lengths) {
        ++histogram[length];
    }
    std::uint32_t start = 0;
    // Hands out first codes from the longest length up the tree. Two neighbours of one length
    // share a parent, so `sum` codes take sum / 2 places one level up, and an odd sum would leave
    // half a pair. With lengths 1, 2, 2, length 2 starts at 0 and fills 2 codes, so length 1
    // starts at 1: the codes are 1, 00 and 01.
    for (unsigned length = huffman_max_bits; length > 0; --length) {
        const std::uint32_t sum = start + histogram[length];
        if (length != 1 && sum % 2 != 0) {
            return false;
        }
        first[length] = start;
        start = sum / 2;
    }
    for (unsigned symbol = 0; symbol < map_symbols; ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        // Symbols of equal length get consecutive codes in symbol order, which is why this loop
        // must run upward.
        const std::uint32_t value = first[length]++;
        const unsigned shift = huffman_max_bits - length;
        // Rejects lengths that claim more codes than exist, before the fill could leave the table.
        // Three symbols of length 1 get the values 0, 1 and 2, and the last would end at 3 << 7 =
        // 384 of 256 entries.
        if ((value + 1) << shift > code.symbol.size()) {
            return false;
        }
        for (std::uint32_t i = value << shift; i < (value + 1) << shift; ++i) {
            code.symbol[i] = static_cast<std::uint8_t>(symbol);
            code.length[i] = static_cast<std::uint8_t>(length);
        }
    }
    return !bits.overrun;
}

// Looks 8 bits ahead on a copy of the reader, then consumes only the code's own length. The copy
// matters near the end of the map: looking past the end sets overrun on the copy alone, not on
// `bits`.
std::uint8_t read_symbol(BitReader& bits, const HuffmanCode& code) {
    BitReader peek = bits;
    const std::uint32_t pattern = peek.read(huffman_max_bits);
    bits.read(code.length[pattern]);
    return code.symbol[pattern];
}

// Writes the low `count` bytes of the value, highest first: 0x1234 in 3 bytes becomes 00 12 34.
void put_be(unsigned char* out, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value);
        value >>= 8;
    }
}

// One bit stream holds three parts that must be read in this order: the Huffman code, the types of
// all hunks, then the lengths, CRCs and references of the hunks in turn. The second loop also
// rebuilds each hunk's 12-byte record, as the map's CRC is taken over those. The map is valid only
// when the result is ChdProblem::none; on failure it may be partly filled.
ChdProblem read_compressed_map(const ImageReader& file, const ChdHeader& header,
                               std::vector<HunkEntry>& map) {
    std::array<unsigned char, 16> head;
    if (const Read read = read_bytes(file, header.map_offset, head.data(), head.size());
        read != Read::ok) {
        return problem_of(read);
    }
    const std::uint64_t map_bytes = big_endian(head.data(), 4);
    const std::uint64_t first_offset = big_endian(head.data() + 4, 6);
    const auto map_crc = static_cast<std::uint16_t>(big_endian(head.data() + 10, 2));
    const unsigned length_bits = head[12];
    const unsigned self_bits = head[13];
    const unsigned parent_bits = head[14];
    // Every hunk takes at most a symbol, a length, a CRC and an offset.
    const std::uint64_t most_bytes = 64 + std::uint64_t{header.hunk_count} * 16;
    // BitReader::read returns 32 bits, which limits the field widths, and the bound on map_bytes
    // keeps a wrong size from causing a huge allocation.
    if (length_bits > 32 || self_bits > 32 || parent_bits > 32 || map_bytes > most_bytes ||
        first_offset < header_v5_bytes || first_offset > file.size) {
        return ChdProblem::damaged;
    }
    std::vector<unsigned char> bytes(map_bytes);
    if (const Read read =
            read_bytes(file, header.map_offset + head.size(), bytes.data(), bytes.size());
        read != Read::ok) {
        return problem_of(read);
    }
    BitReader bits{bytes.data(), bytes.size()};
    HuffmanCode code;
    if (!read_huffman_code(bits, code)) {
        return ChdProblem::damaged;
    }
    std::vector<std::uint8_t> types(header.hunk_count);
    std::uint8_t last_type = 0;
    std::uint32_t repeats = 0;
    for (std::uint8_t& type : types) {
        if (repeats > 0) {
            type = last_type;
            --repeats;
            continue;
        }
        // Repeat symbols give this hunk the last type and set how many more follow. A short one
        // adds 2 to 17, a long one starts at 18: with the symbols 1 and 2 it adds 18 + 16 + 2 =
        // 36. A repeat before any type repeats type 0, and one running past the last hunk is cut
        // off.
        const std::uint8_t symbol = read_symbol(bits, code);
        if (symbol == map_repeat_short) {
            repeats = 2 + read_symbol(bits, code);
            type = last_type;
        } else if (symbol == map_repeat_long) {
            // The high half comes first in the stream, so the two symbols are read in separate
            // statements to fix their order.
            repeats = 2 + 16 + (std::uint32_t{read_symbol(bits, code)} << 4);
            repeats += read_symbol(bits, code);
            type = last_type;
        } else {
            type = last_type = symbol;
        }
    }

    map.resize(header.hunk_count);
    std::vector<unsigned char> expanded(std::size_t{header.hunk_count} * 12);
    // Stored hunks lie one after another from first_offset, so the map gives only their lengths.
    // Copies and parent references take no space and leave this offset alone.
    std::uint64_t offset = first_offset;
    std::uint64_t last_self = 0;
    std::uint64_t last_parent = 0;
    // Parent references count in frames, not hunks. The division is exact because read_chd_header
    // requires whole frames in a hunk.
    const std::uint64_t units_per_hunk = header.hunk_bytes / chd_frame_bytes;
    for (std::uint32_t hunk = 0; hunk < header.hunk_count; ++hunk) {
        HunkEntry& entry = map[hunk];
        std::uint8_t type = types[hunk];
        entry = {offset, 0, 0, HunkKind::compressed, 0, false};
        switch (type) {
            case 0:
            case 1:
            case 2:
            case map_codec_3:
                // A hunk's type selects one of the header's four codec slots, and an unused slot
                // cannot decode anything.
                if (header.codecs[type] == ChdCodec::none) {
                    return ChdProblem::damaged;
                }
                entry.codec = type;
                entry.length = bits.read(length_bits);
                entry.crc = static_cast<std::uint16_t>(bits.read(16));
                entry.has_crc = true;
                offset += entry.length;
                break;
            case map_none:
                entry.kind = HunkKind::uncompressed;
                entry.length = header.hunk_bytes;
                entry.crc = static_cast<std::uint16_t>(bits.read(16));
                entry.has_crc = true;
                offset += entry.length;
                break;
            case map_self:
                // For a copy, `offset` holds a hunk number instead of a place in the file.
                // last_self feeds the two shorthands: after a reference to hunk 5, "next" means 6,
                // and a "same" after that means 6 again.
                entry.offset = last_self = bits.read(self_bits);
                break;
            case map_self_next:
                ++last_self;
                [[fallthrough]];
            case map_self_same:
                // The shorthand becomes the plain type, since both the code after the switch and
                // the record under the CRC expect that.
                type = map_self;
                entry.offset = last_self;
                break;
            case map_parent:
                entry.offset = last_parent = bits.read(parent_bits);
                break;
            case map_parent_here:
                type = map_parent;
                // The same place in the parent: hunk 3 with 8 frames to a hunk refers to frame 24.
                entry.offset = last_parent = std::uint64_t{hunk} * units_per_hunk;
                break;
            case map_parent_next:
                last_parent += units_per_hunk;
                [[fallthrough]];
            case map_parent_same:
                type = map_parent;
                entry.offset = last_parent;
                break;
            default:
                return ChdProblem::damaged;
        }
        // Kept before copies are resolved, because the CRC covers the reference as written, not
        // the hunk it finally leads to.
        const std::uint64_t recorded_offset = entry.offset;
        if (type == map_self) {
            // A copy names the hunk it copies, which may be a copy itself.
            if (entry.offset >= hunk) {
                entry.kind = HunkKind::bad_copy;
            } else {
                const HunkEntry& source = map[entry.offset];
                switch (source.kind) {
                    case HunkKind::copy:
                        entry = {source.offset, 0, 0, HunkKind::copy, 0, false};
                        break;
                    case HunkKind::bad_copy:
                    // A copy of a hunk that cannot be resolved here takes over the reason, so the
                    // source need not be looked up again.
                    case HunkKind::parent:
                        entry.kind = source.kind;
                        break;
                    default:
                        entry.kind = HunkKind::copy;
                }
            }
        } else if (type == map_parent) {
            entry.kind = HunkKind::parent;
        }
        unsigned char* record = expanded.data() + std::size_t{hunk} * 12;
        // The record is the type in 1 byte, the length in 3, the offset or reference in 6 and the
        // CRC in 2. Fields a type does not use must be 0, as `entry` was set above.
        record[0] = type;
        put_be(record + 1, entry.length, 3);
        put_be(record + 4, recorded_offset, 6);
        put_be(record + 10, entry.crc, 2);
    }
    // One test at the end is enough for overrun: missing bits read as zeros, and the loops are
    // bounded by hunk_count whatever was read.
    if (bits.overrun || chd_crc16(expanded.data(), expanded.size()) != map_crc) {
        return ChdProblem::damaged;
    }
    return ChdProblem::none;
}

// An uncompressed CHD has 4 bytes for each hunk: its place in the file, counted in hunks. With
// hunks of 19584 bytes, block 3 lies at 58752. Block 0 would be the header itself, so it stands
// for a hunk of zeros. This map has no CRCs, so has_crc stays false.
ChdProblem read_plain_map(const ImageReader& file, const ChdHeader& header,
                          std::vector<HunkEntry>& map) {
    std::vector<unsigned char> bytes(std::size_t{header.hunk_count} * 4);
    if (const Read read = read_bytes(file, header.map_offset, bytes.data(), bytes.size());
        read != Read::ok) {
        return problem_of(read);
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

// Eight bytes a step (slicing by eight): table k gives the CRC of a byte
// followed by k zero bytes.
std::uint16_t chd_crc16(const unsigned char* bytes, std::size_t size) {
    using Tables = std::array<std::array<std::uint16_t, 256>, 8>;
    // Computed at compile time, so there is no first call to set the tables up.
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
                // Feeds one more zero byte into the previous table's CRC, which is what moves a
                // byte one place further from the end of the step.
                entries[k][i] = static_cast<std::uint16_t>(crc << 8 ^ entries[0][crc >> 8]);
            }
        }
        return entries;
    }();
    // The CRC with polynomial 0x1021 and start value 0xffff, highest bit first: "123456789" gives
    // 0x29b1, and empty input gives 0xffff.
    unsigned crc = 0xffff;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const unsigned char* b = bytes + i;
        // The 16 bits of the running CRC overlap only the first two bytes, so only those are
        // combined with it. b[0] has seven bytes after it and uses table 7; b[7] has none and uses
        // table 0.
        crc = tables[7][(crc >> 8) ^ b[0]] ^ tables[6][(crc & 0xff) ^ b[1]] ^ tables[5][b[2]] ^
              tables[4][b[3]] ^ tables[3][b[4]] ^ tables[2][b[5]] ^ tables[1][b[6]] ^
              tables[0][b[7]];
    }
    for (; i < size; ++i) {
        // Handles the last bytes, up to seven. The mask keeps the CRC at 16 bits, without which
        // the next index would leave the table.
        crc = (crc << 8 ^ tables[0][(crc >> 8) ^ bytes[i]]) & 0xffff;
    }
    return static_cast<std::uint16_t>(crc);
}

// A file that is too short or cannot be read also gives false, so read_chd_header reports it as
// not_chd.
bool looks_like_chd(const ImageReader& file) {
    std::array<unsigned char, 8> head;
    return read_bytes(file, 0, head.data(), head.size()) == Read::ok &&
           std::memcmp(head.data(), "MComprHD", head.size()) == 0;
}

// Fills `header` step by step, so its fields count only when the result is ChdProblem::none.
ChdProblem read_chd_header(const ImageReader& file, ChdHeader& header) {
    std::array<unsigned char, header_v5_bytes> bytes{};
    if (!looks_like_chd(file)) {
        return ChdProblem::not_chd;
    }
    // The version is judged from the first 16 bytes alone, so a file of another version gets that
    // answer even if it is shorter than a version 5 header.
    if (const Read read = read_bytes(file, 0, bytes.data(), 16); read != Read::ok) {
        return problem_of(read);
    }
    const std::uint64_t version = big_endian(bytes.data() + 12, 4);
    if (version < 5) {
        return ChdProblem::old_version;
    }
    if (version > 5) {
        return ChdProblem::newer_version;
    }
    if (const Read read = read_bytes(file, 0, bytes.data(), bytes.size()); read != Read::ok) {
        return problem_of(read);
    }
    if (big_endian(bytes.data() + 8, 4) != header_v5_bytes) {
        return ChdProblem::damaged;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (!codec_of_tag(static_cast<std::uint32_t>(big_endian(bytes.data() + 16 + 4 * i, 4)),
                          header.codecs[i])) {
            return ChdProblem::unknown_codec;
        }
    }
    // The first slot alone decides which kind of map read_chd_map expects.
    header.compressed = header.codecs[0] != ChdCodec::none;
    header.logical_bytes = big_endian(bytes.data() + 32, 8);
    header.map_offset = big_endian(bytes.data() + 40, 8);
    header.metadata_offset = big_endian(bytes.data() + 48, 8);
    header.hunk_bytes = static_cast<std::uint32_t>(big_endian(bytes.data() + 56, 4));
    const std::uint64_t unit_bytes = big_endian(bytes.data() + 60, 4);
    // Twenty bytes of zeros mean that the CHD stands alone; anything else names a parent.
    const bool has_parent = std::any_of(bytes.begin() + 104, bytes.begin() + 124,
                                        [](unsigned char byte) { return byte != 0; });
    if (has_parent) {
        return ChdProblem::has_parent;
    }
    if (unit_bytes != chd_frame_bytes) {
        return ChdProblem::not_cd;
    }
    // The later code relies on these limits: hunk_bytes divides below and must not be 0, and the
    // logical size bounds hunk_count and with it the map's allocations. A metadata offset of 0 is
    // allowed and later ends as not_cd.
    if (header.hunk_bytes == 0 || header.hunk_bytes % chd_frame_bytes != 0 ||
        header.hunk_bytes > chd_max_hunk_bytes || header.logical_bytes == 0 ||
        header.logical_bytes > max_logical_bytes || header.map_offset < header_v5_bytes ||
        header.map_offset >= file.size ||
        (header.metadata_offset != 0 && header.metadata_offset < header_v5_bytes)) {
        return ChdProblem::damaged;
    }
    // Rounds up, so a partly used last hunk is counted: 20000 bytes in hunks of 19584 make 2.
    header.hunk_count = static_cast<std::uint32_t>((header.logical_bytes + header.hunk_bytes - 1) /
                                                   header.hunk_bytes);
    return ChdProblem::none;
}

// Walks the tracks in disc order, adding up their frames, and takes the first that is not audio.
// If that one has no 2048-byte user data, the search ends there instead of trying later tracks.
ChdProblem find_chd_data_track(const ImageReader& file, const ChdHeader& header,
                               ChdDataTrack& data) {
    std::vector<Track> tracks;
    if (const ChdProblem problem = read_tracks(file, header, tracks); problem != ChdProblem::none) {
        return problem;
    }
    const std::uint64_t frames = header.logical_bytes / chd_frame_bytes;
    std::uint64_t first = 0;
    for (const Track& track : tracks) {
        // Checks that the track ends within the disc. The first test keeps the subtraction in the
        // second from wrapping.
        if (track.frames > frames || first > frames - track.frames) {
            return ChdProblem::damaged;
        }
        if (track.type->data) {
            if (!track.type->user_data) {
                return ChdProblem::no_data_track;
            }
            // FRAMES includes a stored pregap, so the start moves forward by it and the length
            // shrinks: 1000 frames with 150 of pregap leave 850.
            data = {first + track.stored_pregap, track.frames - track.stored_pregap,
                    track.type->data_offset};
            return ChdProblem::none;
        }
        // The next track starts after the padding: 1117 frames and 3 of padding put it 1120 frames
        // on.
        first += track.frames + track.padding;
    }
    return ChdProblem::no_data_track;
}

// Needs a header that read_chd_header accepted, since both readers size their buffers by its
// hunk_count.
ChdProblem read_chd_map(const ImageReader& file, const ChdHeader& header,
                        std::vector<HunkEntry>& map) {
    return header.compressed ? read_compressed_map(file, header, map)
                             : read_plain_map(file, header, map);
}
