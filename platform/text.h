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
// text as it is, when the text does not begin with a well-formed character:
// an overlong form, a surrogate, a value above U+10FFFF, a stray or missing
// continuation byte, or an empty text. The second byte's range depends on the
// lead byte, as the Unicode standard's table of well-formed sequences gives
// it; every later byte is 80..BF.
inline std::optional<char32_t> take_utf8_character(std::string_view& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    }
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        second_high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong form
        second_high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < second_low || second > second_high) {
        return std::nullopt;
    }
    char32_t code = lead & (0x7F >> length);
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
