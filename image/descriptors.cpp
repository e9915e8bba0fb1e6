// The descriptor files that other ripping programs write beside or around
// their raw images: CloneCD's .ccd text, Alcohol's binary .mds, and the
// chunks at the end of a Nero .nrg. Every offset and count they hold is
// checked against the file's size before it is followed.
#include <array>
#include <cstring>

#include "image/basics.h"
#include "image/image.h"
#include "platform/plain_text.h"

namespace {

constexpr std::string_view clonecd_signature = "[CloneCD]";
constexpr std::string_view alcohol_signature = "MEDIA DESCRIPTOR";

// A disc has at most 99 tracks; a descriptor that claims more is walked no
// further than this.
constexpr std::size_t most_blocks = 256;
constexpr std::size_t most_chunks = 64;

bool starts_with(const ImageReader& file, std::string_view signature) {
    std::array<unsigned char, 16> head{};
    return signature.size() <= head.size() && read_fully(file, 0, head.data(), signature.size()) &&
           std::memcmp(head.data(), signature.data(), signature.size()) == 0;
}

}  // namespace

bool is_clonecd_descriptor(const ImageReader& file) {
    return starts_with(file, clonecd_signature);
}

// [TRACK n] sections hold MODE= (0 audio, 1 and 2 data) and INDEX 1= (the
// track's first sector); the first data track with both is the one.
std::optional<TrackPlace> parse_clonecd_descriptor(std::string_view text) {
    if (!starts_with(text, clonecd_signature)) {
        return std::nullopt;
    }
    bool in_track = false;
    bool data_mode = false;
    while (!text.empty()) {
        const std::string_view line = trimmed(take_line(text));
        if (starts_with(line, '[')) {
            in_track = line.size() > 7 && same_ignoring_ascii_case(line.substr(0, 7), "[TRACK ");
            data_mode = false;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_track || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::optional<std::uint64_t> value =
            parse_decimal(trimmed(line.substr(equals + 1)), 9);
        if (same_ignoring_ascii_case(key, "MODE")) {
            data_mode = value == 1u || value == 2u;
        } else if (same_ignoring_ascii_case(key, "INDEX 1") && data_mode && value) {
            return TrackPlace{*value, 0};
        }
    }
    return std::nullopt;
}

bool is_alcohol_descriptor(const ImageReader& file) {
    return starts_with(file, alcohol_signature);
}

namespace {

constexpr std::size_t alcohol_track_bytes = 80;

// The header gives the sessions' blocks, each session its track blocks; a
// track block with a track number (1..99) and a data mode is the data
// track's, and its offset in the descriptor is given.
std::optional<std::uint64_t> alcohol_data_block(const ImageReader& file) {
    constexpr std::size_t header_bytes = 88;
    constexpr std::size_t session_bytes = 24;
    std::array<unsigned char, header_bytes> header{};
    if (!read_fully(file, 0, header.data(), header.size()) ||
        std::memcmp(header.data(), alcohol_signature.data(), alcohol_signature.size()) != 0) {
        return std::nullopt;
    }
    const std::uint64_t sessions = std::min<std::uint64_t>(little_endian(&header[0x14], 2), 16);
    const std::uint64_t sessions_at = little_endian(&header[0x50], 4);
    for (std::uint64_t s = 0; s < sessions; ++s) {
        std::array<unsigned char, session_bytes> session{};
        if (!read_fully(file, sessions_at + s * session_bytes, session.data(), session.size())) {
            return std::nullopt;
        }
        const std::uint64_t blocks = std::min<std::uint64_t>(session[10], most_blocks);
        const std::uint64_t tracks_at = little_endian(&session[20], 4);
        for (std::uint64_t b = 0; b < blocks; ++b) {
            const std::uint64_t at = tracks_at + b * alcohol_track_bytes;
            std::array<unsigned char, alcohol_track_bytes> track{};
            if (!read_fully(file, at, track.data(), track.size())) {
                return std::nullopt;
            }
            const unsigned mode = track[0];
            const unsigned number = track[4];
            const bool data = mode == 0xAA || mode == 0xAB || mode == 0xAC || mode == 0xEC;
            if (number >= 1 && number <= 99 && data) {
                return at;
            }
        }
    }
    return std::nullopt;
}

// A name of a data file is a path at most.
constexpr std::size_t longest_name = 1024;

// The name at `offset`, ending at its NUL: bytes of a code page, or UTF-16
// where `wide` says so, as UTF-8.
std::optional<std::string> alcohol_name_at(const ImageReader& file, std::uint64_t offset,
                                           bool wide) {
    const std::size_t unit = wide ? 2 : 1;
    std::array<unsigned char, longest_name * 2> bytes{};
    const ExactRead read = read_exactly(file, offset, bytes.data(), longest_name * unit, true);
    if (read.shortfall == Shortfall::failed) {
        return std::nullopt;
    }
    std::size_t end = 0;
    while (end + unit <= read.bytes && (bytes[end] != 0 || (wide && bytes[end + 1] != 0))) {
        end += unit;
    }
    if (end + unit > read.bytes) {
        return std::nullopt;  // no end within a name's length
    }
    const std::string_view name(reinterpret_cast<const char*>(bytes.data()), end);
    return wide ? utf16_as_utf8(name, false) : std::string(name);
}

}  // namespace

std::optional<TrackPlace> parse_alcohol_descriptor(const ImageReader& file) {
    const std::optional<std::uint64_t> block = alcohol_data_block(file);
    std::array<unsigned char, alcohol_track_bytes> track{};
    if (!block || !read_fully(file, *block, track.data(), track.size())) {
        return std::nullopt;
    }
    return TrackPlace{little_endian(&track[40], 8),
                      static_cast<std::uint32_t>(little_endian(&track[16], 2))};
}

// The data track's block points to its footer, whose first number is where
// the file's name stands, and whose second says it is UTF-16.
std::string alcohol_data_file(const ImageReader& file, std::string_view stem) {
    const std::string same_name = std::string(stem) + ".mdf";
    const std::optional<std::uint64_t> block = alcohol_data_block(file);
    std::array<unsigned char, alcohol_track_bytes> track{};
    std::array<unsigned char, 8> footer{};
    if (!block || !read_fully(file, *block, track.data(), track.size()) ||
        little_endian(&track[48], 4) == 0 ||
        !read_fully(file, little_endian(&track[52], 4), footer.data(), footer.size())) {
        return same_name;
    }
    const std::optional<std::string> name =
        alcohol_name_at(file, little_endian(&footer[0], 4), little_endian(&footer[4], 4) != 0);
    if (!name || name->empty()) {
        return same_name;
    }
    // "*.mdf": the descriptor's own name with that extension.
    if (starts_with(*name, "*.")) {
        return std::string(stem) + name->substr(1);
    }
    return *name;
}

std::optional<DataTrack> locate_data_track(const ImageReader& file, const TrackPlace& place) {
    std::optional<DataTrack> track = place.stride == 0
                                         ? find_data_track_at_sector(file, place.offset)
                                         : find_data_track_at(file, place.offset, place.stride);
    return track ? track : find_data_track(file);
}

namespace {

struct NeroFooter {
    std::uint64_t first_chunk;
    std::uint64_t chunks_end;  // where the footer begins
};

// "NER5" and a 64-bit offset in the last 12 bytes, or "NERO" and a 32-bit one
// in the last 8, of the first chunk.
std::optional<NeroFooter> nero_footer(const ImageReader& file) {
    std::array<unsigned char, 12> tail{};
    if (file.size < tail.size() || !read_fully(file, file.size - tail.size(), tail.data(), 12)) {
        return std::nullopt;
    }
    std::optional<NeroFooter> footer;
    if (std::memcmp(tail.data(), "NER5", 4) == 0) {
        footer = NeroFooter{big_endian(&tail[4], 8), file.size - 12};
    } else if (std::memcmp(&tail[4], "NERO", 4) == 0) {
        footer = NeroFooter{big_endian(&tail[8], 4), file.size - 8};
    }
    if (!footer || footer->first_chunk >= footer->chunks_end) {
        return std::nullopt;
    }
    return footer;
}

// The first track's start in the image, from a disc-at-once chunk (DAOX,
// DAOI) or a track-at-once one (ETN2, ETNF), and its sector size where the
// chunk gives it.
std::optional<TrackPlace> nero_first_track(const ImageReader& file, const NeroFooter& footer) {
    std::uint64_t at = footer.first_chunk;
    for (std::size_t count = 0; count < most_chunks && at + 8 <= footer.chunks_end; ++count) {
        std::array<unsigned char, 8> head{};
        if (!read_fully(file, at, head.data(), head.size())) {
            return std::nullopt;
        }
        const std::uint64_t size = big_endian(&head[4], 4);
        const std::uint64_t data = at + 8;
        if (size > footer.chunks_end - data) {
            return std::nullopt;
        }
        const std::string_view id(reinterpret_cast<const char*>(head.data()), 4);
        // Each disc-at-once entry follows 22 bytes of disc data: ISRC (12),
        // sector size (2), mode (2), two unknown bytes, then index 0, index 1
        // and the end, in 64 bits (DAOX) or 32 (DAOI).
        std::array<unsigned char, 34> entry{};
        if ((id == "DAOX" || id == "DAOI") && size >= 22 + entry.size() &&
            read_fully(file, data + 22, entry.data(), entry.size())) {
            const std::size_t width = id == "DAOX" ? 8 : 4;
            return TrackPlace{big_endian(&entry[18 + width], width),
                              static_cast<std::uint32_t>(big_endian(&entry[12], 2))};
        }
        // Each track-at-once entry begins with the track's offset.
        if ((id == "ETN2" || id == "ETNF") && size >= 8 &&
            read_fully(file, data, entry.data(), 8)) {
            const std::size_t width = id == "ETN2" ? 8 : 4;
            return TrackPlace{big_endian(entry.data(), width), 0};
        }
        if (id == "END!") {
            break;
        }
        at = data + size;
    }
    return std::nullopt;
}

}  // namespace

bool is_nero_image(const ImageReader& file) {
    return nero_footer(file).has_value();
}

std::optional<DataTrack> find_nero_data_track(const ImageReader& file) {
    const std::optional<NeroFooter> footer = nero_footer(file);
    if (!footer) {
        return std::nullopt;
    }
    if (const std::optional<TrackPlace> place = nero_first_track(file, *footer)) {
        for (const std::uint32_t stride : sector_strides) {
            if (place->stride == 0 || place->stride == stride) {
                if (auto track = find_data_track_at(file, place->offset, stride)) {
                    return track;
                }
            }
        }
    }
    // Disc-at-once images hold track 1's pregap of 150 sectors first.
    constexpr std::uint64_t pregap_sectors = 150;
    if (auto track = find_data_track_at_sector(file, pregap_sectors)) {
        return track;
    }
    return find_data_track(file);
}
