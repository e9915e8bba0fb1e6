/*
 * Computes the EDC as a running CRC, by carry-less folding for long runs where the processor has
 * it and by tables built at compile time otherwise. Each stage hands its CRC to the next, so data
 * may also be fed in pieces by passing the last result back in. The bytewise form uses the first
 * table alone.
 */
#include "image/edc.h"

#include <array>

#include "image/edc_fold.h"

namespace {

constexpr std::uint32_t reflected_polynomial = 0xd8018001;
constexpr std::size_t slices = 16;

// Table k gives the CRC of a byte followed by k zero bytes, so that sixteen
// bytes go in one step (slicing by sixteen).
using EdcTables = std::array<std::array<std::uint32_t, 256>, slices>;
constexpr EdcTables edc_tables = [] {
    EdcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r >> 1) ^ ((r & 1) != 0 ? reflected_polynomial : 0);
        }
        tables[0][i] = r;
    }
    for (std::size_t k = 1; k < slices; ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t r = tables[k - 1][i];
            // Appends one zero byte to the entry of table k - 1.
            tables[k][i] = (r >> 8) ^ tables[0][r & 0xff];
        }
    }
    return tables;
}();

constexpr std::uint32_t le32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

}  // namespace

namespace {

// Asked once: folding is taken wherever the processor can.
const bool can_fold = edc_can_fold();

}  // namespace

std::uint32_t cd_edc(const unsigned char* bytes, std::size_t size, std::uint32_t crc) {
    const auto& t = edc_tables;
    std::size_t i = 0;
    if (can_fold && size >= 64) {
        // Folding takes whole 16-byte blocks only: of 100 bytes it takes 96, and the last 4 fall
        // through to the bytewise loop.
        i = size / 16 * 16;
        crc = edc_fold(bytes, i, crc);
    }
    for (; i + slices <= size; i += slices) {
        // The 32-bit CRC reaches only the first four bytes. Byte n of the block has 15 - n bytes
        // after it, hence table 15 - n.
        const std::uint32_t a = crc ^ le32(bytes + i);
        const std::uint32_t b = le32(bytes + i + 4);
        const std::uint32_t c = le32(bytes + i + 8);
        const std::uint32_t d = le32(bytes + i + 12);
        crc = t[15][a & 0xff] ^ t[14][a >> 8 & 0xff] ^ t[13][a >> 16 & 0xff] ^ t[12][a >> 24] ^
              t[11][b & 0xff] ^ t[10][b >> 8 & 0xff] ^ t[9][b >> 16 & 0xff] ^ t[8][b >> 24] ^
              t[7][c & 0xff] ^ t[6][c >> 8 & 0xff] ^ t[5][c >> 16 & 0xff] ^ t[4][c >> 24] ^
              t[3][d & 0xff] ^ t[2][d >> 8 & 0xff] ^ t[1][d >> 16 & 0xff] ^ t[0][d >> 24];
    }
    // Fewer than 16 bytes are left here; with size 0, crc returns unchanged.
    for (; i < size; ++i) {
        crc = (crc >> 8) ^ t[0][(crc ^ bytes[i]) & 0xff];
    }
    return crc;
}

std::uint32_t cd_edc_bytewise(const unsigned char* bytes, std::size_t size, std::uint32_t crc) {
    for (std::size_t i = 0; i < size; ++i) {
        crc = (crc >> 8) ^ edc_tables[0][(crc ^ bytes[i]) & 0xff];
    }
    return crc;
}
