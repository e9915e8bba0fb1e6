#include "image/playlist.h"

#include <algorithm>

#include "image/basics.h"
#include "platform/plain_text.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view without_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A byte that no file name of a playlist holds.
bool is_control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F;
}

}  // namespace

// A name that ends in an extension, as the images of a set are named.
bool has_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size() || name.size() - dot > 6) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::optional<std::vector<std::string>> parse_playlist(std::string_view text) {
    constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
    if (starts_with(text, utf8_mark)) {
        text.remove_prefix(utf8_mark.size());
    }
    // An extended playlist says so; a plain one is known by its names.
    const bool extended = starts_with(text, "#EXTM3U");
    std::vector<std::string> entries;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = without_blanks(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (std::any_of(line.begin(), line.end(), is_control)) {
            return std::nullopt;
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The keywords that open the lines of a sheet or a descriptor.
        if (line.front() == '[' || same_ignoring_ascii_case(line.substr(0, 5), "FILE ") ||
            same_ignoring_ascii_case(line.substr(0, 6), "TRACK ")) {
            return std::nullopt;
        }
        if (!extended && !has_extension(line)) {
            return std::nullopt;
        }
        entries.emplace_back(line);
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    return entries;
}

bool is_playlist(const ImageReader& file) {
    const std::optional<std::string> text = whole_sheet(file);
    return text && parse_playlist(*text).has_value();
}

FormatOpening open_playlist(FormatInput) {
    return no_disc(ImageProblem::playlist);
}
