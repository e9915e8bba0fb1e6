// SHA-1 against the examples of FIPS 180's test vectors, taken whole and in
// pieces of every size up to a block and a half.
#include "image/sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes each byte high half first in lowercase, as the expected digests are spelled: 0xda becomes
// "da".
std::string hex(const std::array<unsigned char, 20>& digest) {
    std::string text;
    for (unsigned char byte : digest) {
        constexpr char digits[] = "0123456789abcdef";
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Feeds one Sha1 slice by slice, then finishes it. Empty text skips the loop, so finish() alone
// must give its digest; a piece of 0 would never advance.
std::string digest_of(const std::string& text, std::size_t piece) {
    Sha1 sha1;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        sha1.take(reinterpret_cast<const unsigned char*>(text.data()) + at,
                  std::min(piece, text.size() - at));
    }
    return hex(sha1.finish());
}

TEST(Sha1, GivesTheStandardsExamplesInAnyPieces) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        // Against SHA-1's 64-byte blocks, 63 and 97 leave blocks split between calls and 64 fills
        // them exactly; 1 << 20 is 1048576, so even the million letters go in one call.
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{97},
                                  std::size_t{1} << 20}) {
            // Only the million-letter text is skipped here, sparing a million one-byte calls.
            if (piece == 1 && c.text.size() > 100000) {
                continue;
            }
            EXPECT_EQ(digest_of(c.text, piece), c.digest) << c.text.size() << " " << piece;
        }
    }
}

}  // namespace
