// What the readers of disc images share: the size of a sector's user data,
// the sizes of a sector, the bound on a sheet of text, a read that must be whole, numbers of either
// byte order, the ASCII case folding of names and keywords, and the UTF-8 form of a character of a
// sheet's name. A leaf: no host calls, nothing of the project below it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/image.h"

// Every data track carries 2048 bytes of user data per sector.
constexpr std::uint32_t user_bytes = 2048;

// A CUE sheet or a CloneCD descriptor is a few lines; a text root larger than
// this is taken for something else.
constexpr std::uint64_t longest_sheet = 64 * 1024;

// The sizes a sector of an image may have: user data alone, a raw sector,
// and a raw sector with its 96 bytes of subchannel.
constexpr std::array<std::uint32_t, 3> sector_strides = {user_bytes, 2352, 2448};
constexpr bool is_sector_stride(std::uint32_t stride) {
    for (const std::uint32_t known : sector_strides) {
        if (known == stride) {
            return true;
        }
    }
    return false;
}

// A read of `size` bytes from `offset` that must be whole: bytes tells how
// many came into the buffer, from its start.
enum class Shortfall {
    none,      // all came
    past_end,  // the file ends before offset + size
    failed,    // the reader failed, or gave fewer without a failure, inside the file (fault)
};
struct ExactRead {
    std::size_t bytes;
    Shortfall shortfall;
    ImageFault fault;
};
// Past the file's end nothing is read, unless `up_to_the_end` asks for the
// bytes before it: then they are read, and a failure among them counts first.
inline ExactRead read_exactly(const ImageReader& file, std::uint64_t offset, unsigned char* buffer,
                              std::uint64_t size, bool up_to_the_end = false) {
    const bool fits = offset <= file.size && file.size - offset >= size;
    if ((!fits && !up_to_the_end) || offset >= file.size || size == 0) {
        return {0, fits ? Shortfall::none : Shortfall::past_end, {}};
    }
    const std::uint64_t present = std::min(size, file.size - offset);
    const ImageRead read =
        file.read_at(file.context, offset, buffer, static_cast<std::size_t>(present));
    const std::size_t bytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(read.bytes, present));
    if (read.failed || bytes < present) {
        return {bytes, Shortfall::failed, read.fault};
    }
    return {bytes, fits ? Shortfall::none : Shortfall::past_end, {}};
}
// All `size` bytes from `offset`, or false.
inline bool read_fully(const ImageReader& file, std::uint64_t offset, unsigned char* buffer,
                       std::size_t size) {
    return read_exactly(file, offset, buffer, size).shortfall == Shortfall::none;
}

// The number in `count` bytes, least or most significant byte first.
inline std::uint64_t little_endian(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}
inline std::uint64_t big_endian(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_upper(x) == ascii_upper(y);
           });
}

inline void append_utf8(std::string& text, char32_t code_point) {
    const auto byte = [&](std::uint32_t value) { text += static_cast<char>(value); };
    if (code_point < 0x80) {
        byte(code_point);
    } else if (code_point < 0x800) {
        byte(0xC0 | code_point >> 6);
        byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        byte(0xE0 | code_point >> 12);
        byte(0x80 | (code_point >> 6 & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    } else {
        byte(0xF0 | code_point >> 18);
        byte(0x80 | (code_point >> 12 & 0x3F));
        byte(0x80 | (code_point >> 6 & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    }
}

// UTF-16 (after a sheet's byte-order mark, or a descriptor's name) as UTF-8;
// none when a unit is missing or a surrogate stands alone, which no name holds.
std::optional<std::string> utf16_as_utf8(std::string_view bytes, bool big_endian);
