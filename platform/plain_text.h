// Plain helpers over texts, with no host call: for every floor, the image
// readers included.
#pragma once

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

// The text without the given characters at either end.
constexpr std::string_view trimmed(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}
