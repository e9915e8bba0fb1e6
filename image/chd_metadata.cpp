// A CHD's track metadata: the text entries of its tracks (CHT2, or the older
// CHTR) or their binary table (CHCD), and the first data track they show; or
// the entry that makes it a DVD.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "image/basics.h"
#include "image/chd_format.h"
#include "platform/plain_text.h"

namespace {

// A CD holds at most 99 tracks; a metadata chain longer than this loops or
// is not a CD's.
constexpr std::size_t max_tracks = 99;
constexpr std::size_t max_metadata_entries = 4 * max_tracks;
constexpr std::uint32_t max_track_text = 1024;

constexpr std::uint32_t tag_cht2 = chd_tag("CHT2");
constexpr std::uint32_t tag_chtr = chd_tag("CHTR");
constexpr std::uint32_t tag_chcd = chd_tag("CHCD");
constexpr std::uint32_t tag_dvd = chd_tag("DVD ");

// What a track's type says of its frames' user data.
struct TrackType {
    std::string_view name;
    std::uint32_t binary;  // the number of the type in CHCD metadata
    bool data;             // not audio
    bool user_data;        // 2048 user bytes in each frame, at data_offset
    std::uint32_t data_offset;
};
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

struct Track {
    std::uint32_t number;
    const TrackType* type;
    std::uint64_t frames;         // stored frames, a stored pregap included
    std::uint64_t stored_pregap;  // frames before the track's first sector
    std::uint64_t padding;        // frames after it, up to a multiple of 4
};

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
    const std::optional<std::uint64_t> number = parse_decimal(text, 9);
    value = number.value_or(0);
    return number.has_value();
}

// "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:1116 PREGAP:0 PGTYPE:MODE1 ...".
bool parse_track_text(std::string_view text, Track& track) {
    text = text.substr(0, text.find('\0'));
    std::uint64_t number = 0;
    std::uint64_t pregap = 0;
    std::string_view pregap_type;
    bool has_number = false;
    bool has_frames = false;
    track.type = nullptr;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view field = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        const std::size_t colon = field.find(':');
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
    track.padding = (4 - track.frames % 4) % 4;
    return track.stored_pregap <= track.frames;
}

// Binary CD metadata: the track count, then six numbers per track.
bool parse_binary_tracks(const unsigned char* bytes, std::size_t size, std::vector<Track>& tracks) {
    constexpr std::size_t entry = 24;
    if (size < 4) {
        return false;
    }
    const std::uint64_t count = big_endian(bytes, 4);
    if (count == 0 || count > max_tracks || size < 4 + count * entry) {
        return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const unsigned char* at = bytes + 4 + i * entry;
        const std::uint64_t type = big_endian(at, 4);
        const auto known = std::find_if(track_types.begin(), track_types.end(),
                                        [&](const TrackType& t) { return t.binary == type; });
        const std::uint64_t frames = big_endian(at + 16, 4);
        const std::uint64_t padding = big_endian(at + 20, 4);
        if (known == track_types.end() || padding > 3) {
            return false;
        }
        tracks.push_back({static_cast<std::uint32_t>(i + 1), &*known, frames, 0, padding});
    }
    return true;
}

// The tracks of the metadata chain, in their order on the disc, and whether
// it has the entry of a DVD.
ChdProblem read_tracks(const ImageReader& file, const ChdHeader& header, std::vector<Track>& tracks,
                       bool& dvd) {
    std::uint64_t offset = header.metadata_offset;
    std::vector<unsigned char> data;
    bool binary = false;
    for (std::size_t entries = 0; offset != 0; ++entries) {
        std::array<unsigned char, 16> entry;
        if (entries == max_metadata_entries) {
            return ChdProblem::damaged;
        }
        if (const ChdProblem problem = read_chd_bytes(file, offset, entry.data(), entry.size());
            problem != ChdProblem::none) {
            return problem;
        }
        const auto entry_tag = static_cast<std::uint32_t>(big_endian(entry.data(), 4));
        const auto length = static_cast<std::uint32_t>(big_endian(entry.data() + 5, 3));
        const bool text = entry_tag == tag_cht2 || entry_tag == tag_chtr;
        dvd = dvd || entry_tag == tag_dvd;
        if (text || entry_tag == tag_chcd) {
            if (length > (text ? max_track_text : 4 + max_tracks * 24) ||
                (entry_tag == tag_chcd && !tracks.empty()) || binary) {
                return ChdProblem::damaged;
            }
            data.resize(length);
            if (const ChdProblem problem =
                    read_chd_bytes(file, offset + entry.size(), data.data(), length);
                problem != ChdProblem::none) {
                return problem;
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
    // Track n is the n-th entry; they may stand in the chain in any order.
    std::sort(tracks.begin(), tracks.end(),
              [](const Track& a, const Track& b) { return a.number < b.number; });
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].number != i + 1) {
            return ChdProblem::damaged;
        }
    }
    return ChdProblem::none;
}

}  // namespace

ChdProblem find_chd_data_track(const ImageReader& file, const ChdHeader& header,
                               ChdDataTrack& data) {
    std::vector<Track> tracks;
    bool dvd = false;
    if (const ChdProblem problem = read_tracks(file, header, tracks, dvd);
        problem != ChdProblem::none) {
        return problem;
    }
    if (header.unit_bytes == chd_dvd_unit_bytes) {
        // A DVD is one track of 2048-byte sectors, the whole of the data; its
        // entry says that the units are a DVD's sectors and not another
        // medium's.
        if (!dvd) {
            return ChdProblem::not_cd;
        }
        data = {0, header.logical_bytes / chd_dvd_unit_bytes, 0};
        return ChdProblem::none;
    }
    if (tracks.empty()) {
        return ChdProblem::not_cd;
    }
    const std::uint64_t frames = header.logical_bytes / chd_frame_bytes;
    std::uint64_t first = 0;
    for (const Track& track : tracks) {
        if (track.frames > frames || first > frames - track.frames) {
            return ChdProblem::damaged;
        }
        if (track.type->data) {
            if (!track.type->user_data) {
                return ChdProblem::no_data_track;
            }
            data = {first + track.stored_pregap, track.frames - track.stored_pregap,
                    track.type->data_offset};
            return ChdProblem::none;
        }
        first += track.frames + track.padding;
    }
    return ChdProblem::no_data_track;
}
