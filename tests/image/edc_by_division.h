// The EDC as the standard defines it, for the tests to check against: the
// remainder of the message, its bits least significant first, divided by
// P(x) = x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, register shifted most
// significant first, the result read back in the same bit order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace image_test {

inline std::uint32_t edc_by_division(const unsigned char* bytes, std::size_t size) {
    constexpr std::uint32_t low_terms =
        (1u << 31) | (1u << 16) | (1u << 15) | (1u << 4) | (1u << 3) | (1u << 1) | 1u;
    std::uint32_t remainder = 0;
    for (std::size_t i = 0; i < size; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool in = ((bytes[i] >> bit) & 1) != 0;
            const bool top = (remainder >> 31) != 0;
            remainder <<= 1;
            if (top != in) {
                remainder ^= low_terms;
            }
        }
    }
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < 32; ++bit) {
        reversed |= ((remainder >> bit) & 1) << (31 - bit);
    }
    return reversed;
}

}  // namespace image_test
