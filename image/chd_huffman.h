// CHD's canonical Huffman codes, read from bits that run from each byte's
// most significant bit on: the map's code of hunk types and the code of bytes
// that the huff codec puts before a hunk's bytes. Used by the CHD reader alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bits from the most significant of the first byte on. Bits past the end read
// as zeros; taking any marks the reader overrun.
class ChdBits {
  public:
    ChdBits(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    // The next `count` bits (at most 32) as a number, without taking them.
    std::uint32_t peek(unsigned count) const;
    void skip(unsigned count) { position_ += count; }
    std::uint32_t read(unsigned count) {
        const std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    bool overrun() const { return position_ > std::uint64_t{size_} * 8; }

  private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::uint64_t position_ = 0;
};

// A canonical code: the symbols' code lengths give their codes, numbered from
// the longest length down, and a table looks each up by the next `max_bits`
// bits. A pattern no code begins reads as symbol 0 of no bits, as the
// format's own reader has it, so that a code of one symbol of length 1 works.
class ChdHuffmanCode {
  public:
    // False when a length exceeds max_bits or the lengths make no prefix code.
    bool assign(const std::uint8_t* lengths, std::size_t symbols, unsigned max_bits);
    // Takes the table for codes of up to max_bits now, so that assigning one
    // allocates nothing.
    void reserve(unsigned max_bits) { lookup_.reserve(std::size_t{1} << max_bits); }
    std::uint32_t read_symbol(ChdBits& bits) const {
        const std::uint32_t entry = lookup_[bits.peek(max_bits_)];
        bits.skip(entry & length_mask);
        return entry >> length_bits;
    }

  private:
    static constexpr unsigned length_bits = 5;
    static constexpr std::uint32_t length_mask = (1u << length_bits) - 1;
    unsigned max_bits_ = 0;
    std::vector<std::uint16_t> lookup_;  // symbol << length_bits | length
};

// The longest code of the huff codec's bytes.
constexpr unsigned chd_huffman_max_bits = 16;

// The huff codec's hunk: its code of 256 bytes of at most 16 bits, itself
// coded by a small code of code lengths, then `out_size` bytes in that code.
// `code` is scratch, kept from hunk to hunk. False when the code is no code or
// the bits end before the bytes.
bool decode_chd_huffman(const unsigned char* in, std::size_t size, unsigned char* out,
                        std::size_t out_size, ChdHuffmanCode& code);
