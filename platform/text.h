// Texts in code pages other than the host's own, as the host converts them,
// and the characters of a UTF-8 text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Bytes of code page 932 (Shift_JIS as Windows writes it) as UTF-8; none
// when they are not valid in it.
std::optional<std::string> cp932_as_utf8(std::string_view bytes);

// The first character of a UTF-8 text, taken off its front; none, leaving the
// text as it is, when the text does not begin with a whole character.
inline std::optional<char32_t> take_utf8_character(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || length > text.size()) {
        return std::nullopt;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = code << 6 | (next & 0x3F);
    }
    text.remove_prefix(length);
    return code;
}
