// Plain helpers over texts, with no host call: for every floor, the image
// readers included.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
constexpr bool starts_with(std::string_view text, char first) {
    return !text.empty() && text.front() == first;
}
constexpr bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
constexpr bool ends_with(std::string_view text, char last) {
    return !text.empty() && text.back() == last;
}

// The number that `digits` writes in decimal, of at most `max_digits` digits
// and nothing else; none for an empty text or any other character.
constexpr std::optional<std::uint64_t> parse_decimal(std::string_view digits,
                                                     std::size_t max_digits) {
    if (digits.empty() || digits.size() > max_digits || max_digits > 19) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// The text without the given characters, by default the blanks (spaces and
// tabs), at either end.
constexpr std::string_view trimmed(std::string_view text, std::string_view characters = " \t") {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// Takes the next line off the front of `text`, whether it ends in LF, CR LF
// or CR alone.
constexpr std::string_view take_line(std::string_view& text) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = text.substr(0, end);
    std::size_t skip = end;
    if (skip < text.size()) {
        skip += text.substr(skip, 2) == "\r\n" ? 2 : 1;
    }
    text.remove_prefix(skip);
    return line;
}

// A text that another program or a file wrote, as a terminal may show it:
// each control character, C1 ones written in UTF-8 included, which would act
// on the terminal rather than show (an escape sequence, a carriage return),
// becomes "?".
inline std::string without_controls(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            shown += '?';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            shown += '?';
            ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}
