/*
 * Hashes a message of any number of pieces in fixed memory. Input is cut into 64-byte blocks, with
 * the remainder kept in pending_ until more arrives; each full block is folded into state_. finish
 * sends the padding through take like any other input, then reads the digest out of state_. An
 * object serves one message, as nothing puts state_ back to its start.
 */
#include "image/sha1.h"

#include <cstring>

namespace {

constexpr std::uint32_t rotate_left(std::uint32_t value, unsigned bits) {
    return value << bits | value >> (32 - bits);
}

}  // namespace

Sha1::Sha1() : state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0} {}

void Sha1::block(const unsigned char* bytes) {
    std::array<std::uint32_t, 80> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Bytes are read big-endian, so 01 02 03 04 gives 0x01020304 on any host. Widening first
        // keeps a byte of 0x80 or more from being shifted into the sign bit of an int.
        w[i] = std::uint32_t{bytes[4 * i]} << 24 | std::uint32_t{bytes[4 * i + 1]} << 16 |
               std::uint32_t{bytes[4 * i + 2]} << 8 | std::uint32_t{bytes[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 80; ++i) {
        w[i] = rotate_left(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (std::size_t i = 0; i < 80; ++i) {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const std::uint32_t next = rotate_left(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotate_left(b, 30);
        b = a;
        a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

// With 60 bytes pending, 100 more give 4 to the buffer, 64 straight to block and 32 to pending_.
void Sha1::take(const unsigned char* bytes, std::size_t size) {
    total_ += size;
    if (pending_size_ != 0) {
        const std::size_t room = std::min(pending_.size() - pending_size_, size);
        std::memcpy(pending_.data() + pending_size_, bytes, room);
        pending_size_ += room;
        bytes += room;
        size -= room;
        // Without this return, the end of the method would set pending_size_ to 0 and lose the
        // part-filled buffer.
        if (pending_size_ < pending_.size()) {
            return;
        }
        block(pending_.data());
        pending_size_ = 0;
    }
    for (; size >= 64; bytes += 64, size -= 64) {
        block(bytes);
    }
    std::memcpy(pending_.data(), bytes, size);
    pending_size_ = size;
}

std::array<unsigned char, 20> Sha1::finish() {
    // Computed before the padding, which also passes through take and raises total_.
    const std::uint64_t bits = total_ * 8;
    const unsigned char one = 0x80;
    take(&one, 1);
    const unsigned char zero = 0;
    // The length needs the last 8 bytes of a block. With 3 bytes pending, 0x80 and 52 zeros reach
    // 56; with 60, the zeros first complete that block, then fill 56 bytes of another.
    while (pending_size_ != 56) {
        take(&zero, 1);
    }
    std::array<unsigned char, 8> length;
    for (std::size_t i = 0; i < 8; ++i) {
        length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    take(length.data(), length.size());
    std::array<unsigned char, 20> digest;
    for (std::size_t i = 0; i < 20; ++i) {
        digest[i] = static_cast<unsigned char>(state_[i / 4] >> (24 - 8 * (i % 4)));
    }
    return digest;
}
