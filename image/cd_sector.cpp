#include "image/cd_sector.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1, with alpha = x.
constexpr unsigned gf_times_alpha(unsigned a) {
    a <<= 1;
    return (a & 0x100) != 0 ? a ^ 0x11d : a;
}
constexpr unsigned gf_multiply(unsigned a, unsigned b) {
    unsigned product = 0;
    for (; b != 0; b >>= 1, a = gf_times_alpha(a)) {
        if ((b & 1) != 0) {
            product ^= a;
        }
    }
    return product;
}
constexpr unsigned gf_inverse(unsigned a) {
    for (unsigned b = 1; b < 256; ++b) {
        if (gf_multiply(a, b) == 1) {
            return b;
        }
    }
    return 0;
}

// A codeword V0..Vn-1 of the RSPC satisfies sum Vi = 0 and
// sum alpha^(n-1-i) Vi = 0, with its two parity symbols last. With S0 the
// sum of the data symbols and H their Horner sum (H = H * alpha + Vi), the
// parity is p0 = (S0 + alpha^2 H) / (alpha + 1) and p1 = S0 + p0; these two
// tables hold the products.
struct ParityTables {
    std::array<unsigned char, 256> of_sum;
    std::array<unsigned char, 256> of_horner;
};
constexpr ParityTables parity_tables = [] {
    ParityTables tables{};
    const unsigned divisor = gf_inverse(gf_times_alpha(1) ^ 1);
    for (unsigned x = 0; x < 256; ++x) {
        tables.of_sum[x] = static_cast<unsigned char>(gf_multiply(x, divisor));
        tables.of_horner[x] =
            static_cast<unsigned char>(gf_multiply(gf_times_alpha(gf_times_alpha(x)), divisor));
    }
    return tables;
}();

// The RSPC works on the 16-bit words from byte 12 on, each byte of a word in
// a code of its own. P: 43 columns of 24 words (word Np + 43 Mp), parity at
// words 1032 + Np and 1075 + Np. Q: 26 diagonals of 43 words (word
// (44 Mq + 43 Nq) mod 1118), parity at 1118 + Nq and 1144 + Nq. All
// codewords of a kind are summed side by side, a row or a step along the
// diagonals at a time, so that no sum waits on the one before.
constexpr std::size_t rspc_first = 12;
constexpr std::size_t p_columns = 43;
constexpr std::size_t p_rows = 24;
constexpr std::size_t q_diagonals = 26;
constexpr std::size_t q_length = 43;

// Byte offsets of the Q diagonals' words, step by step along them.
constexpr std::array<std::uint16_t, q_length* q_diagonals> q_offsets = [] {
    std::array<std::uint16_t, q_length * q_diagonals> offsets{};
    for (std::size_t mq = 0; mq < q_length; ++mq) {
        for (std::size_t nq = 0; nq < q_diagonals; ++nq) {
            offsets[mq * q_diagonals + nq] =
                static_cast<std::uint16_t>(2 * ((44 * mq + 43 * nq) % 1118));
        }
    }
    return offsets;
}();

template <std::size_t codes>
struct Sums {
    std::array<unsigned char, codes> sum{};
    std::array<unsigned char, codes> horner{};
    // Branch-free times alpha, so that a row of P's codes goes in vector steps.
    void add(std::size_t code, unsigned char v) {
        const unsigned h = horner[code];
        sum[code] ^= v;
        horner[code] = static_cast<unsigned char>((h << 1) ^ ((0u - (h >> 7)) & 0x1d) ^ v);
    }
    // Code c's parity goes to bytes first + c and second + c.
    void put(unsigned char* first, unsigned char* second) const {
        for (std::size_t c = 0; c < codes; ++c) {
            const auto p0 = static_cast<unsigned char>(parity_tables.of_sum[sum[c]] ^
                                                       parity_tables.of_horner[horner[c]]);
            first[c] = p0;
            second[c] = static_cast<unsigned char>(sum[c] ^ p0);
        }
    }
};

void encode_rspc(unsigned char* sector) {
    unsigned char* words = sector + rspc_first;
    // A row of P is 43 consecutive words; code 2 Np + b takes byte b of word Np.
    Sums<2 * p_columns> p;
    for (std::size_t mp = 0; mp < p_rows; ++mp) {
        const unsigned char* row = words + 2 * p_columns * mp;
        for (std::size_t code = 0; code < 2 * p_columns; ++code) {
            p.add(code, row[code]);
        }
    }
    p.put(words + 2 * 1032, words + 2 * 1075);
    Sums<2 * q_diagonals> q;
    for (std::size_t mq = 0; mq < q_length; ++mq) {
        for (std::size_t nq = 0; nq < q_diagonals; ++nq) {
            const unsigned char* word = words + q_offsets[mq * q_diagonals + nq];
            q.add(2 * nq, word[0]);
            q.add(2 * nq + 1, word[1]);
        }
    }
    q.put(words + 2 * 1118, words + 2 * 1144);
}

}  // namespace

void encode_sector_parity(unsigned char* sector) {
    if (sector[15] != 2) {
        encode_rspc(sector);
        return;
    }
    // The parity of mode 2 form 1 is computed with the header taken as zero,
    // so that it does not depend on the sector's address.
    std::array<unsigned char, 4> header;
    std::memcpy(header.data(), sector + 12, 4);
    std::memset(sector + 12, 0, 4);
    encode_rspc(sector);
    std::memcpy(sector + 12, header.data(), 4);
}
