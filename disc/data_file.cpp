#include "disc/data_file.h"

#include <array>
#include <vector>

#include "image/basics.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Code page 1252's characters at 0x80..0x9F; the rest are Latin-1's.
constexpr std::array<char32_t, 32> cp1252_high = {
    U'\u20AC', U'\u0081', U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', U'\u008D', U'\u017D', U'\u008F',
    U'\u0090', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', U'\u009D', U'\u017E', U'\u0178',
};

bool is_utf8(std::string_view text) {
    while (!text.empty()) {
        if (!take_utf8_character(text)) {
            return false;
        }
    }
    return true;
}

// The readings of a written name, the bytes as they stand first.
std::vector<std::string> readings(std::string_view written) {
    std::vector<std::string> all{std::string(written)};
    if (!is_utf8(written)) {
        if (std::optional<std::string> japanese = cp932_as_utf8(written)) {
            all.push_back(*japanese);
        }
        all.push_back(cp1252_as_utf8(written));
    }
    return all;
}

// The names of a path, split at either separator: a decoded name, so that
// the second byte of a Shift_JIS character is never taken for a backslash.
std::vector<std::string_view> names_of(std::string_view path) {
    std::vector<std::string_view> names;
    while (!path.empty()) {
        const std::size_t end = std::min(path.find_first_of("/\\"), path.size());
        if (end > 0) {
            names.push_back(path.substr(0, end));
        }
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return names;
}

bool exists(PathKind kind) {
    switch (kind) {
        case PathKind::folder:
        case PathKind::file:
        case PathKind::device:
        case PathKind::other:
            return true;
        case PathKind::missing:
        case PathKind::unknown:
            return false;
    }
    return false;
}

// `untold` takes the first absolute reading whose kind the host could not
// tell, which is tried only where nothing else is found.
std::optional<std::string> find_reading(const std::string& folder, const std::string& reading,
                                        std::optional<std::string>& untold) {
    if (names_network_or_device(reading)) {
        return std::nullopt;
    }
    if (is_absolute_path(reading)) {
        const PathKind kind = path_kind(reading);
        if (exists(kind)) {
            return reading;
        }
        if (kind == PathKind::unknown && !untold) {
            untold = reading;
        }
        return std::nullopt;
    }
    const std::vector<std::string_view> names = names_of(reading);
    return names.empty() ? std::nullopt : find_below(folder, names);
}

}  // namespace

std::string cp1252_as_utf8(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        append_utf8(text, byte >= 0x80 && byte < 0xA0 ? cp1252_high[byte - 0x80] : byte);
    }
    return text;
}

DataFileName find_data_file(const std::string& sheet_path, std::string_view written) {
    const std::string folder = folder_of(sheet_path);
    const std::vector<std::string> all = readings(written);
    std::optional<std::string> untold;
    for (const std::string& reading : all) {
        if (std::optional<std::string> path = find_reading(folder, reading, untold)) {
            return {path, reading};
        }
    }
    for (const std::string& reading : all) {
        const std::vector<std::string_view> names = names_of(reading);
        if (names.size() > 1 || (names.size() == 1 && is_absolute_path(reading))) {
            if (names_network_or_device(names.back())) {
                continue;
            }
            if (std::optional<std::string> path = find_below(folder, {names.back()})) {
                return {path, reading};
            }
        }
    }
    // The open of a path that the host could not tell says what it is.
    if (untold) {
        return {untold, *untold};
    }
    // Shown in the reading most likely meant: Japanese where the bytes are
    // valid Shift_JIS, else Western.
    const std::string& shown = all.size() > 2 ? all[1] : all.back();
    return {std::nullopt, shown, names_network_or_device(shown)};
}
