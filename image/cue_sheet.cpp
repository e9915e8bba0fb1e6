// CUE sheets, and telling a root file's kind from its first bytes.
#include <algorithm>
#include <array>
#include <memory>

#include "image/image.h"

namespace {

// A sheet larger than this is taken for something else.
constexpr std::uint64_t max_sheet_size = 64 * 1024;
constexpr std::uint64_t frames_per_second = 75;

struct TrackMode {
    std::string_view name;
    SectorLayout layout;
};
constexpr std::array<TrackMode, 5> data_modes = {{
    {"MODE1/2048", {2048, 0}},
    {"MODE1/2352", {2352, 16}},
    {"MODE2/2352", {2352, 24}},
    {"MODE1/2448", {2448, 16}},
    {"MODE2/2448", {2448, 24}},
}};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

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

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Takes the next word off the front of `text`.
std::string_view next_word(std::string_view& text) {
    text = trim(text);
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
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || c == '\t' || c == '\n' || c == '\r';
    });
}

std::optional<std::uint32_t> decimal(std::string_view digits, std::size_t max_digits) {
    if (digits.empty() || digits.size() > max_digits) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + std::uint32_t(c - '0');
    }
    return value;
}

// mm:ss:ff, in frames.
std::optional<std::uint64_t> frames_of(std::string_view time) {
    const std::size_t first = time.find(':');
    const std::size_t second = time.find(':', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto minutes = decimal(time.substr(0, first), 4);
    const auto seconds = decimal(time.substr(first + 1, second - first - 1), 2);
    const auto frames = decimal(time.substr(second + 1), 2);
    if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= frames_per_second) {
        return std::nullopt;
    }
    return (std::uint64_t{*minutes} * 60 + *seconds) * frames_per_second + *frames;
}

struct FileLine {
    std::string_view name;
    bool binary;
};

// FILE "name" TYPE, or FILE name TYPE where the name may hold blanks; a
// missing type is taken for BINARY.
FileLine file_line(std::string_view rest) {
    rest = trim(rest);
    std::string_view name;
    std::string_view type;
    if (!rest.empty() && rest.front() == '"') {
        const std::size_t close = rest.find('"', 1);
        name = rest.substr(1, close == std::string_view::npos ? close : close - 1);
        type = close == std::string_view::npos ? std::string_view{} : trim(rest.substr(close + 1));
    } else {
        const std::size_t blank = rest.find_last_of(" \t");
        if (blank == std::string_view::npos) {
            name = rest;
        } else {
            name = trim(rest.substr(0, blank));
            type = rest.substr(blank + 1);
        }
    }
    return {name, type.empty() || same_word(type, "BINARY")};
}

}  // namespace

CueSheet parse_cue_sheet(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom) {
        text.remove_prefix(bom.size());
    }
    if (!is_text(text)) {
        return {CueProblem::not_a_cue_sheet, {}};
    }
    std::optional<FileLine> file;
    bool any_track = false;
    std::optional<SectorLayout> candidate;  // the data track whose INDEX 01 is awaited
    while (!text.empty()) {
        const std::size_t line_end = std::min(text.find('\n'), text.size());
        std::string_view rest = text.substr(0, line_end);
        text.remove_prefix(std::min(line_end + 1, text.size()));
        if (!rest.empty() && rest.back() == '\r') {
            rest.remove_suffix(1);
        }
        const std::string_view keyword = next_word(rest);
        if (same_word(keyword, "FILE")) {
            file = file_line(rest);
            candidate.reset();
            if (file->name.empty()) {
                return {CueProblem::not_a_cue_sheet, {}};
            }
        } else if (same_word(keyword, "TRACK")) {
            const auto number = decimal(next_word(rest), 2);
            const std::string_view mode = next_word(rest);
            if (!file || !number || *number == 0 || mode.empty()) {
                return {CueProblem::not_a_cue_sheet, {}};
            }
            any_track = true;
            candidate = file->binary ? data_layout(mode) : std::nullopt;
        } else if (same_word(keyword, "INDEX") && candidate) {
            const auto number = decimal(next_word(rest), 2);
            const auto frames = frames_of(next_word(rest));
            if (number == 1u && frames) {
                return {CueProblem::none,
                        {std::string(file->name), {*candidate, *frames * candidate->stride}}};
            }
        }
    }
    return {any_track ? CueProblem::no_data_track : CueProblem::not_a_cue_sheet, {}};
}

RootContent classify_root(const ImageReader& file) {
    if (file.size > 0 && file.size <= max_sheet_size) {
        const std::unique_ptr<unsigned char[]> bytes(new unsigned char[file.size]);
        const ImageRead read = file.read_at(file.context, 0, bytes.get(), file.size);
        if (!read.failed && read.bytes == file.size) {
            const std::string_view text(reinterpret_cast<const char*>(bytes.get()), file.size);
            if (parse_cue_sheet(text).problem != CueProblem::not_a_cue_sheet) {
                return RootContent::cue_sheet;
            }
        }
    }
    return find_data_track(file) ? RootContent::image : RootContent::unknown;
}
