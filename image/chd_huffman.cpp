// CHD's canonical Huffman codes, and the huff codec's import of its code.
#include "image/chd_huffman.h"

#include <algorithm>
#include <array>

std::uint32_t ChdBits::peek(unsigned count) const {
    if (count == 0) {
        return 0;
    }
    const std::uint64_t first = position_ >> 3;
    std::uint64_t window = 0;
    if (first + 8 <= size_) {
        for (std::uint64_t at = first; at < first + 8; ++at) {
            window = window << 8 | bytes_[at];
        }
    } else {
        for (std::uint64_t at = first; at < first + 8; ++at) {
            window = window << 8 | (at < size_ ? bytes_[at] : 0u);
        }
    }
    return static_cast<std::uint32_t>((window << (position_ & 7)) >> (64 - count));
}

bool ChdHuffmanCode::assign(const std::uint8_t* lengths, std::size_t symbols, unsigned max_bits) {
    constexpr unsigned longest = 16;
    if (max_bits > longest) {
        return false;
    }
    std::array<std::uint32_t, longest + 1> histogram{};
    for (std::size_t symbol = 0; symbol < symbols; ++symbol) {
        if (lengths[symbol] > max_bits) {
            return false;
        }
        ++histogram[lengths[symbol]];
    }
    // The first code of each length, from the longest down: the codes of one
    // length pair up into those of the next shorter one.
    std::array<std::uint32_t, longest + 1> next{};
    std::uint32_t start = 0;
    for (unsigned length = max_bits; length > 0; --length) {
        const std::uint32_t sum = start + histogram[length];
        if (length != 1 && sum % 2 != 0) {
            return false;
        }
        next[length] = start;
        start = sum / 2;
    }
    max_bits_ = max_bits;
    lookup_.resize(std::size_t{1} << max_bits);
    // The codes fill the table from its start without a gap; what is left is
    // no code's.
    std::size_t filled = 0;
    for (std::size_t symbol = 0; symbol < symbols; ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        const std::uint32_t value = next[length]++;
        const unsigned shift = max_bits - length;
        if ((std::uint64_t{value} + 1) << shift > lookup_.size()) {
            return false;
        }
        const auto entry = static_cast<std::uint16_t>(symbol << length_bits | length);
        const std::size_t end = std::size_t{value + 1} << shift;
        std::fill(lookup_.begin() + (std::size_t{value} << shift), lookup_.begin() + end, entry);
        filled = std::max(filled, end);
    }
    std::fill(lookup_.begin() + filled, lookup_.end(), 0);
    return true;
}

namespace {

constexpr std::size_t byte_symbols = 256;
// The small code of the byte code's lengths: 0 for a run of the last length,
// else the length plus one.
constexpr std::size_t length_symbols = 24;
constexpr unsigned length_max_bits = 6;

// The small code's lengths, 3 bits each: the first symbol's, then from which
// symbol on the others are given; a 7 ends them, the rest being 0.
bool read_length_code(ChdBits& bits, ChdHuffmanCode& code) {
    std::array<std::uint8_t, length_symbols> lengths{};
    lengths[0] = static_cast<std::uint8_t>(bits.read(3));
    const std::uint32_t start = bits.read(3) + 1;
    for (std::size_t symbol = start; symbol < length_symbols; ++symbol) {
        const std::uint32_t length = bits.read(3);
        if (length == 7) {
            break;
        }
        lengths[symbol] = static_cast<std::uint8_t>(length);
    }
    return code.assign(lengths.data(), lengths.size(), length_max_bits);
}

// The byte code's lengths in the small code; a run repeats the last length
// 2 to 8 times, or 9 and up to 255 more after an escape.
bool read_byte_code(ChdBits& bits, ChdHuffmanCode& code) {
    ChdHuffmanCode length_code;
    if (!read_length_code(bits, length_code)) {
        return false;
    }
    constexpr unsigned long_run_bits = 8;  // enough for the 256 - 9 lengths after a long run's 9
    std::array<std::uint8_t, byte_symbols> lengths{};
    std::uint8_t last = 0;
    for (std::size_t symbol = 0; symbol < byte_symbols;) {
        const std::uint32_t value = length_code.read_symbol(bits);
        if (value != 0) {
            last = static_cast<std::uint8_t>(value - 1);
            lengths[symbol++] = last;
            continue;
        }
        std::uint32_t run = bits.read(3) + 2;
        if (run == 9) {
            run += bits.read(long_run_bits);
        }
        const std::size_t count = std::min<std::size_t>(run, byte_symbols - symbol);
        std::fill_n(lengths.begin() + symbol, count, last);
        symbol += count;
    }
    return !bits.overrun() && code.assign(lengths.data(), lengths.size(), chd_huffman_max_bits);
}

}  // namespace

bool decode_chd_huffman(const unsigned char* in, std::size_t size, unsigned char* out,
                        std::size_t out_size, ChdHuffmanCode& code) {
    ChdBits bits(in, size);
    if (!read_byte_code(bits, code)) {
        return false;
    }
    for (std::size_t i = 0; i < out_size; ++i) {
        out[i] = static_cast<unsigned char>(code.read_symbol(bits));
    }
    return !bits.overrun();
}
