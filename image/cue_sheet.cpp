// CUE sheets as rippers write them: in UTF-8 or a code page, with or without
// a byte-order mark, in UTF-16 with one, and with any of the three line ends.
#include <algorithm>
#include <array>

#include "image/basics.h"
#include "image/image.h"
#include "platform/plain_text.h"

namespace {

// CD time codes count 75 frames to the second, and one frame is one sector, so a time in frames is
// also a sector count.
constexpr std::uint64_t frames_per_second = 75;

struct TrackMode {
    std::string_view name;
    SectorLayout layout;
};
// Each layout gives the bytes stored per sector, then where its user data begins: after 12 sync
// and 4 header bytes in MODE1, and 8 subheader bytes later in MODE2. The 2448-byte forms add 96
// subchannel bytes at the sector's end, which leaves that offset as it is.
constexpr std::array<TrackMode, 5> data_modes = {{
    {"MODE1/2048", {2048, 0}},
    {"MODE1/2352", {2352, 16}},
    {"MODE2/2352", {2352, 24}},
    {"MODE1/2448", {2448, 16}},
    {"MODE2/2448", {2448, 24}},
}};

bool same_word(std::string_view a, std::string_view b) {
    return same_ignoring_ascii_case(a, b);
}

// None for audio and for modes outside the table; the caller then passes over that track's INDEX
// lines.
std::optional<SectorLayout> data_layout(std::string_view mode) {
    for (const TrackMode& known : data_modes) {
        if (same_word(mode, known.name)) {
            return known.layout;
        }
    }
    return std::nullopt;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Takes the next word off the front of `text`.
std::string_view next_word(std::string_view& text) {
    // Leading blanks must go first, or the loop below would stop at once on an empty word. An
    // empty result therefore means the line has no more words.
    text = trimmed(text);
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) {
        ++end;
    }
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// Control characters other than tabs and line ends never stand in a sheet;
// bytes from 0x80 on do, in the names of files.
bool is_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 on would be negative and fail the comparison.
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    });
}

// mm:ss:ff, in frames.
std::optional<std::uint64_t> frames_of(std::string_view time) {
    const std::size_t first = time.find(':');
    // A search from npos finds nothing, so a time without any colon fails the one check below.
    const std::size_t second = time.find(':', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto minutes = parse_decimal(time.substr(0, first), 4);
    const auto seconds = parse_decimal(time.substr(first + 1, second - first - 1), 2);
    const auto frames = parse_decimal(time.substr(second + 1), 2);
    if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= frames_per_second) {
        return std::nullopt;
    }
    // 00:02:00 gives 2 * 75 = 150 and 01:02:03 gives 62 * 75 + 3 = 4653.
    return (*minutes * 60 + *seconds) * frames_per_second + *frames;
}

// The name is a view into the sheet's text, so it must be copied before that text goes away.
struct FileLine {
    std::string_view name;
    bool binary;
};

// FILE "name" TYPE, or FILE name TYPE where the name may hold blanks; a
// missing type is taken for BINARY.
FileLine file_line(std::string_view rest) {
    rest = trimmed(rest);
    std::string_view name;
    std::string_view type;
    if (!rest.empty() && rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        // Without a closing quote the rest of the line is the name, and the type stays empty.
        name = rest.substr(1, close == std::string_view::npos ? close : close - 1);
        type =
            close == std::string_view::npos ? std::string_view{} : trimmed(rest.substr(close + 1));
    } else {
        // Splitting at the last blank keeps those inside the name: my disc.bin BINARY gives "my
        // disc.bin".
        const std::size_t blank = rest.find_last_of(" \t");
        if (blank == std::string_view::npos) {
            name = rest;
        } else {
            name = trimmed(rest.substr(0, blank));
            type = rest.substr(blank + 1);
        }
    }
    return {name, type.empty() || same_word(type, "BINARY")};
}

}  // namespace

// Stands outside the unnamed namespace because the Alcohol descriptor's wide names are decoded
// with it too. An odd byte count or an unpaired surrogate gives none.
std::optional<std::string> utf16_as_utf8(std::string_view bytes, bool big_endian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return big_endian ? std::uint32_t(first << 8 | second) : std::uint32_t(second << 8 | first);
    };
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        std::uint32_t code_point = unit(at);
        // A low surrogate is valid only after a high one, and the branch below consumes those
        // pairs whole.
        if (code_point >= 0xDC00 && code_point < 0xE000) {
            return std::nullopt;
        }
        if (code_point >= 0xD800 && code_point < 0xDC00) {
            if (at + 4 > bytes.size()) {
                return std::nullopt;
            }
            const std::uint32_t low = unit(at + 2);
            if (low < 0xDC00 || low >= 0xE000) {
                return std::nullopt;
            }
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step then skips
            // the low half.
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        append_utf8(text, code_point);
    }
    return text;
}

namespace {

// The sheet's text without its byte-order mark, UTF-16 turned into UTF-8;
// other bytes stand as they were written. None for UTF-16 that is broken.
std::optional<std::string> sheet_text(std::string_view bytes) {
    constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
    constexpr std::string_view utf16_le_bom = "\xFF\xFE";
    constexpr std::string_view utf16_be_bom = "\xFE\xFF";
    if (starts_with(bytes, utf8_bom)) {
        return std::string(bytes.substr(utf8_bom.size()));
    }
    if (starts_with(bytes, utf16_le_bom) || starts_with(bytes, utf16_be_bom)) {
        return utf16_as_utf8(bytes.substr(2), starts_with(bytes, utf16_be_bom));
    }
    return std::string(bytes);
}

}  // namespace

std::optional<std::string> whole_sheet(const ImageReader& file) {
    // The size is checked before the buffer is allocated, so a large disc image tried as a sheet
    // is not loaded.
    if (file.size == 0 || file.size > longest_sheet) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(file.size), '\0');
    if (!read_fully(file, 0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

CueSheet parse_cue_sheet(std::string_view bytes) {
    const std::optional<std::string> decoded = sheet_text(bytes);
    // The control character check must follow decoding, since plain letters in UTF-16 contain zero
    // bytes.
    if (!decoded || !is_text(*decoded)) {
        return {CueProblem::not_a_cue_sheet, {}};
    }
    // This view and the file name taken from it point into decoded, which has to outlive the loop.
    std::string_view text = *decoded;
    std::optional<FileLine> file;
    bool any_track = false;
    std::optional<SectorLayout> candidate;  // the data track whose INDEX 01 is awaited
    while (!text.empty()) {
        std::string_view rest = take_line(text);
        const std::string_view keyword = next_word(rest);
        if (same_word(keyword, "FILE")) {
            file = file_line(rest);
            // Index times count from the start of their own file, so a track still waiting for its
            // INDEX 01 is dropped at a new FILE.
            candidate.reset();
            if (file->name.empty()) {
                return {CueProblem::not_a_cue_sheet, {}};
            }
        } else if (same_word(keyword, "TRACK")) {
            const auto number = parse_decimal(next_word(rest), 2);
            const std::string_view mode = next_word(rest);
            if (!file || !number || *number == 0 || mode.empty()) {
                return {CueProblem::not_a_cue_sheet, {}};
            }
            any_track = true;
            // An audio track, or one in a file that is not BINARY, clears the candidate, so its
            // INDEX lines cannot be taken for an earlier track's.
            candidate = file->binary ? data_layout(mode) : std::nullopt;
        } else if (same_word(keyword, "INDEX") && candidate) {
            const auto number = parse_decimal(next_word(rest), 2);
            const auto frames = frames_of(next_word(rest));
            // INDEX 00, the pregap, is passed over, as is an index whose number or time does not
            // parse.
            if (number == 1u && frames) {
                // The time becomes a byte offset: 00:02:00 in MODE1/2352 is 150 * 2352 = 352800.
                return {CueProblem::none,
                        {std::string(file->name), {*candidate, *frames * candidate->stride}}};
            }
        }
    }
    return {any_track ? CueProblem::no_data_track : CueProblem::not_a_cue_sheet, {}};
}

// A sheet with only audio tracks still counts as one, which lets its lack of a data track be told
// apart from a file of another kind.
bool is_cue_sheet(const ImageReader& file) {
    const std::optional<std::string> bytes = whole_sheet(file);
    return bytes && parse_cue_sheet(*bytes).problem != CueProblem::not_a_cue_sheet;
}
