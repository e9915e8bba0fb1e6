#include <immintrin.h>

#include "image/edc_fold.h"

// The constants of the folding for the EDC's polynomial x^32 + x^31 + x^16 +
// x^15 + x^4 + x^3 + x + 1, in the bit-reflected domain of the algorithm:
// k = (x^n mod P) reflected and shifted left by one, for n = 4*128 + 32 and
// 4*128 - 32 (fold by four blocks), 128 + 32 and 128 - 32 (by one), 64 (to 64
// bits); mu = x^64 div P and P itself, reflected, for the reduction.
namespace {

constexpr std::uint64_t k1 = 0x1f8931102;
constexpr std::uint64_t k2 = 0x12e7928a2;
constexpr std::uint64_t k3 = 0x06c90c100;
constexpr std::uint64_t k4 = 0x1d5934102;
constexpr std::uint64_t k5 = 0x1f1030002;
constexpr std::uint64_t polynomial = 0x1b0030003;
constexpr std::uint64_t mu = 0x17000ffff;

#define EDC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

EDC_FOLD_TARGET __m128i load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The 128 bits of `block` carried 128 or 512 bits on, onto the next block.
EDC_FOLD_TARGET __m128i fold(__m128i block, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(block, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(block, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

bool edc_can_fold() {
    // Asked while statics are made, before the runtime would have looked.
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

EDC_FOLD_TARGET std::uint32_t edc_fold(const unsigned char* bytes, std::size_t size,
                                       std::uint32_t crc) {
    __m128i x1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(bytes + 16);
    __m128i x3 = load(bytes + 32);
    __m128i x4 = load(bytes + 48);
    bytes += 64;
    size -= 64;
    const __m128i by_four = _mm_set_epi64x(static_cast<long long>(k2), static_cast<long long>(k1));
    for (; size >= 64; bytes += 64, size -= 64) {
        x1 = fold(x1, by_four, load(bytes));
        x2 = fold(x2, by_four, load(bytes + 16));
        x3 = fold(x3, by_four, load(bytes + 32));
        x4 = fold(x4, by_four, load(bytes + 48));
    }
    const __m128i by_one = _mm_set_epi64x(static_cast<long long>(k4), static_cast<long long>(k3));
    x1 = fold(x1, by_one, x2);
    x1 = fold(x1, by_one, x3);
    x1 = fold(x1, by_one, x4);
    for (; size >= 16; bytes += 16, size -= 16) {
        x1 = fold(x1, by_one, load(bytes));
    }
    // 128 bits to 64, then Barrett's reduction to 32.
    const __m128i low_words = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, by_one, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    const __m128i to_64 = _mm_set_epi64x(0, static_cast<long long>(k5));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low_words);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, to_64, 0x00), x2);
    const __m128i reduction =
        _mm_set_epi64x(static_cast<long long>(mu), static_cast<long long>(polynomial));
    x2 = _mm_and_si128(x1, low_words);
    x2 = _mm_clmulepi64_si128(x2, reduction, 0x10);
    x2 = _mm_and_si128(x2, low_words);
    x2 = _mm_clmulepi64_si128(x2, reduction, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}
