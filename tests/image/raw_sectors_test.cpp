// The raw-sector writer checked against ECMA-130 by means of its own: the
// EDC recomputed by polynomial division, the P and Q parity checked by their
// syndromes (every codeword must satisfy the check matrix), known answers
// from a separate encoder written from the standard in Python, and the
// subchannel's Q channel decoded.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/image/edc_by_division.h"
#include "tests/image/image_fixture.h"

namespace {

using namespace image_test;

// CRC-16 over x^16 + x^12 + x^5 + 1, as the subchannel's Q channel uses it.
std::uint16_t crc16(const unsigned char* bytes, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((bytes[i] >> bit) & 1) != 0;
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top != in) {
                crc ^= 0x1021;
            }
        }
    }
    return crc;
}

TEST(RawSectors, TheCheckersMatchThePublishedCheckValues) {
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const unsigned char*>(check.data());
    // CRC-32/CD-ROM-EDC and CRC-16/XMODEM of the catalogue of CRCs.
    EXPECT_EQ(edc_by_division(bytes, check.size()), 0x6ec2edc4u);
    EXPECT_EQ(crc16(bytes, check.size()), 0x31c3u);
}

// GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1 by its logarithms.
struct Field {
    std::array<unsigned, 255> power{};
    std::array<unsigned, 256> log{};
    Field() {
        unsigned x = 1;
        for (unsigned i = 0; i < 255; ++i) {
            power[i] = x;
            log[x] = i;
            x = (x << 1) ^ ((x & 0x80) != 0 ? 0x11d : 0);
        }
    }
    unsigned times_alpha_to(unsigned value, unsigned exponent) const {
        return value == 0 ? 0 : power[(log[value] + exponent) % 255];
    }
};
const Field field;

// The syndromes of one codeword of n symbols: sum Vi and sum alpha^(n-1-i) Vi.
template <typename Symbol>
bool syndromes_vanish(std::size_t n, Symbol symbol) {
    unsigned s0 = 0;
    unsigned s1 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        s0 ^= symbol(i);
        s1 ^= field.times_alpha_to(symbol(i), static_cast<unsigned>(n - 1 - i));
    }
    return s0 == 0 && s1 == 0;
}

// How many of the 86 P and 52 Q codewords of a sector fail their checks.
// The words start at byte 12; each byte of a word is a code of its own.
int failing_codewords(const unsigned char* sector) {
    int failing = 0;
    for (std::size_t plane = 0; plane < 2; ++plane) {
        const auto byte_of_word = [&](std::size_t word) { return sector[12 + 2 * word + plane]; };
        for (std::size_t column = 0; column < 43; ++column) {
            failing += !syndromes_vanish(26, [&](std::size_t i) {
                return byte_of_word(i < 24 ? column + 43 * i : 1032 + 43 * (i - 24) + column);
            });
        }
        for (std::size_t diagonal = 0; diagonal < 26; ++diagonal) {
            failing += !syndromes_vanish(45, [&](std::size_t i) {
                return byte_of_word(i < 43 ? (44 * i + 43 * diagonal) % 1118
                                           : 1118 + 26 * (i - 43) + diagonal);
            });
        }
    }
    return failing;
}

std::string hex(const unsigned char* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        constexpr char digits[] = "0123456789abcdef";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

Bytes pattern() {
    Bytes user(2048);
    for (std::size_t i = 0; i < user.size(); ++i) {
        user[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    return user;
}

TEST(RawSectors, Mode1SectorHoldsSyncHeaderDataEdcAndParity) {
    const Bytes user = pattern();
    Bytes sector(2352);
    encode_data_sector(DataMode::mode1, 16, user.data(), sector.data());
    EXPECT_EQ(hex(sector.data(), 16), "00ffffffffffffffffffff0000021601");
    EXPECT_TRUE(std::equal(user.begin(), user.end(), sector.begin() + 16));
    EXPECT_EQ(
        sector[2064] | sector[2065] << 8 | sector[2066] << 16 | std::uint32_t{sector[2067]} << 24,
        edc_by_division(sector.data(), 2064));
    EXPECT_EQ(hex(&sector[2068], 8), "0000000000000000");
    EXPECT_EQ(failing_codewords(sector.data()), 0);
    // From the Python encoder: EDC, the first P and Q bytes, the last bytes.
    EXPECT_EQ(hex(&sector[2064], 4), "4cf0861c");
    EXPECT_EQ(hex(&sector[2076], 8), "296301530d6d074a");
    EXPECT_EQ(hex(&sector[2248], 8), "daa85533462a66bc");
    EXPECT_EQ(hex(&sector[2344], 8), "437cba4313fd25d1");

    // The checks see a single damaged byte anywhere in the sector's code.
    for (const std::size_t at : {12, 16, 1000, 2067, 2076, 2351}) {
        Bytes damaged = sector;
        damaged[at] ^= 0x20;
        EXPECT_GT(failing_codewords(damaged.data()), 0) << at;
    }
}

TEST(RawSectors, Form1SectorComputesItsParityWithTheHeaderAsZero) {
    const Bytes user = pattern();
    Bytes sector(2352);
    encode_data_sector(DataMode::mode2_form1, 16, user.data(), sector.data());
    EXPECT_EQ(hex(sector.data(), 24), "00ffffffffffffffffffff00000216020000080000000800");
    EXPECT_TRUE(std::equal(user.begin(), user.end(), sector.begin() + 24));
    EXPECT_EQ(
        sector[2072] | sector[2073] << 8 | sector[2074] << 16 | std::uint32_t{sector[2075]} << 24,
        edc_by_division(sector.data() + 16, 2056));
    EXPECT_EQ(hex(&sector[2072], 4), "fb6f07d7");
    EXPECT_EQ(hex(&sector[2076], 8), "7e5cc75e27a46581");
    EXPECT_EQ(hex(&sector[2248], 8), "7055ee8444494076");
    EXPECT_EQ(hex(&sector[2344], 8), "672dea96b66e21a9");
    EXPECT_GT(failing_codewords(sector.data()), 0);
    Bytes zero_header = sector;
    std::fill(zero_header.begin() + 12, zero_header.begin() + 16, 0);
    EXPECT_EQ(failing_codewords(zero_header.data()), 0);
}

TEST(RawSectors, HeadersGiveTheAddressInBcdMinutesSecondsAndFrames) {
    struct Address {
        std::uint32_t lba;
        const char* msf;
    };
    const Address addresses[] = {{0, "000200"},      {16, "000216"},    {74, "000274"},
                                 {75, "000300"},     {4349, "005974"},  {4350, "010000"},
                                 {333000, "740200"}, {449849, "995974"}};
    const Bytes user(2048);
    for (const Address& address : addresses) {
        for (const DataMode mode : {DataMode::mode1, DataMode::mode2_form1}) {
            Bytes sector(2352);
            encode_data_sector(mode, address.lba, user.data(), sector.data());
            EXPECT_EQ(hex(&sector[12], 3), address.msf) << address.lba;
            EXPECT_EQ(sector[15], mode == DataMode::mode1 ? 1 : 2);
        }
    }
    // The known answer of the Python encoder for an empty sector at 00:02:00.
    Bytes sector(2352);
    encode_data_sector(DataMode::mode1, 0, user.data(), sector.data());
    EXPECT_EQ(hex(&sector[2064], 4), "c513682b");
    EXPECT_EQ(hex(&sector[2344], 8), "0000009000c10012");
}

// The Q channel: bit 6 of each of the 96 subchannel bytes.
std::array<unsigned char, 12> q_channel(const unsigned char* subchannel) {
    std::array<unsigned char, 12> q{};
    for (std::size_t i = 0; i < 96; ++i) {
        q[i / 8] |= static_cast<unsigned char>(((subchannel[i] >> 6) & 1) << (7 - i % 8));
    }
    return q;
}

TEST(RawSectors, SubchannelCarriesThePositionInItsQChannel) {
    const RawFormat format{DataMode::mode1, true};
    const Bytes user(3 * 2048);
    Bytes data(3 * 2448);
    encode_data_sectors(format, 4349, 3, user.data(), data.data());
    const auto q =
        q_channel(&data[2448 + 2352]);  // sector 4350: 00:58:00 into the track, at 01:00:00
    EXPECT_EQ(hex(q.data(), 10), "41010100580000010000");
    const std::uint16_t stored = static_cast<std::uint16_t>(q[10] << 8 | q[11]);
    EXPECT_EQ(stored, static_cast<std::uint16_t>(~crc16(q.data(), 10)));
    EXPECT_TRUE(
        std::all_of(&data[2352], &data[2448], [](unsigned char b) { return (b & 0x80) == 0; }));

    // The audio track after 1000 data sectors: its pause (INDEX 00, P set,
    // silence), then the tone.
    Bytes audio(2 * 2448);
    encode_audio_sectors(format, 1000, 149, 2, audio.data());
    const auto pause = q_channel(&audio[2352]);
    const auto tone = q_channel(&audio[2448 + 2352]);
    EXPECT_EQ(hex(pause.data(), 10),
              "01020000000100001724");  // 1 frame before INDEX 01, at 00:17:24
    EXPECT_EQ(hex(tone.data(), 10), "01020100000000001725");
    EXPECT_TRUE(
        std::all_of(&audio[2352], &audio[2448], [](unsigned char b) { return (b & 0x80) != 0; }));
    EXPECT_TRUE(std::all_of(&audio[0], &audio[2352], [](unsigned char b) { return b == 0; }));
    EXPECT_FALSE(
        std::all_of(&audio[2448], &audio[2448 + 2352], [](unsigned char b) { return b == 0; }));
}

TEST(RawSectors, CueSheetNamesTheFilesAndTracks) {
    EXPECT_EQ(cue_sheet_text({DataMode::mode1, false}, 1000, 0, "Game.bin", ""),
              "FILE \"Game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    EXPECT_EQ(cue_sheet_text({DataMode::mode2_form1, true}, 4500, 150 + 750, "Game.bin", ""),
              "FILE \"Game.bin\" BINARY\n  TRACK 01 MODE2/2448\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 00 01:00:00\n    INDEX 01 01:02:00\n");
    EXPECT_EQ(cue_sheet_text({DataMode::mode2_form1, false}, 4500, 150 + 750, "Game (Track 1).bin",
                             "Game (Track 2).bin"),
              "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
              "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
              "    INDEX 01 00:02:00\n");
}

}  // namespace
