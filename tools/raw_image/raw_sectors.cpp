/*
 * Builds raw CD sectors from 2048-byte blocks or from a generated tone, and the CUE text that
 * describes them. A data sector is filled in a fixed order, because the EDC is taken over bytes
 * already placed and the parity is computed last. Where the format has subchannel, 96 bytes giving
 * the position follow each sector. Nothing is kept between calls: a sector depends only on its
 * number and its input, so a track can be encoded in chunks of any size. The caller owns the
 * buffers and provides sector_stride bytes for each sector.
 */
#include "tools/raw_image/raw_sectors.h"

#include <array>
#include <cstring>

#include "image/cd_sector.h"

namespace {

// The EDC: a 32-bit CRC over (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1),
// that is x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, with the bits of
// each byte taken least significant first, so the tables hold the reflected
// polynomial. Four tables let four bytes go in one step (slicing by four):
// table k gives the CRC of a byte followed by k zero bytes.
using EdcTables = std::array<std::array<std::uint32_t, 256>, 4>;
constexpr EdcTables edc_tables = [] {
    constexpr std::uint32_t reflected = 0xd8018001;
    EdcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) {
            // One step for each bit: 128 shifts down to 1 in seven steps, and the eighth makes
            // tables[0][128] the polynomial itself.
            r = (r >> 1) ^ ((r & 1) != 0 ? reflected : 0);
        }
        tables[0][i] = r;
    }
    // Each table appends one zero byte to the entries of the table before it, so they must be
    // filled in rising order.
    for (std::size_t k = 1; k < 4; ++k) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            const std::uint32_t r = tables[k - 1][i];
            tables[k][i] = (r >> 8) ^ tables[0][r & 0xff];
        }
    }
    return tables;
}();

std::uint32_t edc(const unsigned char* bytes, std::size_t size) {
    std::uint32_t crc = 0;
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        crc ^= std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
               std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24;
        // The lowest byte came first and has three more after it, hence table 3; the highest is
        // the last and takes table 0.
        crc = edc_tables[3][crc & 0xff] ^ edc_tables[2][(crc >> 8) & 0xff] ^
              edc_tables[1][(crc >> 16) & 0xff] ^ edc_tables[0][crc >> 24];
    }
    for (; i < size; ++i) {
        crc = (crc >> 8) ^ edc_tables[0][(crc ^ bytes[i]) & 0xff];
    }
    return crc;
}

void put_le32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

// Two decimal digits in one byte, 42 becoming 0x42; the value must be below 100.
unsigned char bcd(std::uint32_t value) {
    return static_cast<unsigned char>(value / 10 << 4 | value % 10);
}

// Minutes, seconds and frames of a sector count, in BCD.
void put_msf(unsigned char* out, std::uint32_t frames) {
    // The remainder keeps the minutes to two digits. Sector 16 with the offset of 150 is frame
    // 166, written as 00:02:16.
    out[0] = bcd(frames / (60 * sectors_per_second) % 100);
    out[1] = bcd(frames / sectors_per_second % 60);
    out[2] = bcd(frames % sectors_per_second);
}

constexpr unsigned char data_submode = 0x08;

// The Q channel in mode 1 (the position), its CRC-16 over x^16 + x^12 + x^5 + 1
// stored inverted, and P set during a pause; R to W stay zero.
struct Position {
    bool data;
    unsigned track;
    unsigned index;
    // Distance from the start of the track proper; within the pause it is the distance still to
    // go.
    std::uint32_t relative;
    std::uint32_t lba;
};
void encode_subchannel(const Position& position, unsigned char* out) {
    std::array<unsigned char, 12> q{};
    // The high half marks a data track (4) or audio (0); the low half, 1, says that the position
    // follows.
    q[0] = position.data ? 0x41 : 0x01;
    q[1] = bcd(position.track);
    q[2] = bcd(position.index);
    put_msf(q.data() + 3, position.relative);
    put_msf(q.data() + 7, position.lba + address_offset);
    unsigned crc = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        crc ^= unsigned{q[i]} << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // Bits shifted past the sixteenth are left in place: the test looks at bit 15 alone,
            // and the mask after the loop drops them.
            crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
        }
    }
    crc = ~crc & 0xffff;
    q[10] = static_cast<unsigned char>(crc >> 8);
    q[11] = static_cast<unsigned char>(crc);
    const unsigned char p = position.index == 0 ? 0x80 : 0x00;
    for (std::size_t i = 0; i < subchannel_bytes; ++i) {
        // Each byte holds one bit of every channel, P in bit 7 and Q in bit 6. The 12 bytes of q
        // give 96 bits, highest first: 0x41 puts 0x40 into out[1] and out[7].
        out[i] = static_cast<unsigned char>(p | ((q[i / 8] >> (7 - i % 8)) & 1) << 6);
    }
}

}  // namespace

std::size_t sector_stride(RawFormat format) {
    return format.subchannel ? raw_sector_bytes + subchannel_bytes : raw_sector_bytes;
}

void encode_data_sector(DataMode mode, std::uint32_t lba, const unsigned char* user_data,
                        unsigned char* sector) {
    std::memcpy(sector, cd_sync_pattern.data(), cd_sync_pattern.size());
    put_msf(sector + 12, lba + address_offset);
    if (mode == DataMode::mode1) {
        sector[15] = 1;
        std::memcpy(sector + 16, user_data, user_data_bytes);
        put_le32(sector + 2064, edc(sector, 2064));
        // Callers reuse the buffer, so these bytes may hold an earlier sector's data and must be
        // cleared before the parity is computed.
        std::memset(sector + 2068, 0, 8);
        encode_sector_parity(sector);
        return;
    }
    sector[15] = 2;
    const std::array<unsigned char, 4> subheader = {0, 0, data_submode, 0};
    std::memcpy(sector + 16, subheader.data(), 4);
    std::memcpy(sector + 20, subheader.data(), 4);
    std::memcpy(sector + 24, user_data, user_data_bytes);
    // In form 1 the EDC starts at the subheader: 8 + 2048 bytes, leaving out the sync pattern and
    // the address.
    put_le32(sector + 2072, edc(sector + 16, 2056));
    encode_sector_parity(sector);
}

void encode_data_sectors(RawFormat format, std::uint32_t first, std::size_t count,
                         const unsigned char* user_data, unsigned char* out) {
    const std::size_t stride = sector_stride(format);
    for (std::size_t i = 0; i < count; ++i) {
        const auto lba = static_cast<std::uint32_t>(first + i);
        unsigned char* sector = out + i * stride;
        encode_data_sector(format.mode, lba, user_data + i * user_data_bytes, sector);
        if (format.subchannel) {
            encode_subchannel({true, 1, 1, lba, lba}, sector + raw_sector_bytes);
        }
    }
}

void encode_audio_sectors(RawFormat format, std::uint32_t data_sectors, std::uint32_t first,
                          std::size_t count, unsigned char* out) {
    const std::size_t stride = sector_stride(format);
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = static_cast<std::uint32_t>(first + i);
        unsigned char* sector = out + i * stride;
        const bool pause = n < audio_pause_sectors;
        // 588 stereo frames of 16-bit little-endian samples: silence in the
        // pause, then a triangle tone.
        for (std::uint32_t frame = 0; frame < raw_sector_bytes / 4; ++frame) {
            // Counting frames from the start of the track keeps the wave unbroken across sectors
            // and chunks.
            const std::uint32_t t = (n * (raw_sector_bytes / 4) + frame) % 200;
            // Rises from -8000 at t = 0 to 8000 at t = 100 and falls again. The unsigned result
            // wraps below zero, and the cast restores the sign.
            const auto sample =
                pause ? 0 : static_cast<std::int16_t>((t < 100 ? t : 200 - t) * 160 - 8000);
            const auto bits = static_cast<std::uint16_t>(sample);
            for (int channel = 0; channel < 2; ++channel) {
                sector[4 * frame + 2 * channel] = static_cast<unsigned char>(bits);
                sector[4 * frame + 2 * channel + 1] = static_cast<unsigned char>(bits >> 8);
            }
        }
        if (format.subchannel) {
            // Counts down through the pause, 150 to 1, then up from 0 at the first sector of the
            // tone.
            const std::uint32_t relative =
                pause ? audio_pause_sectors - n : n - audio_pause_sectors;
            encode_subchannel({false, 2, pause ? 0u : 1u, relative, data_sectors + n},
                              sector + raw_sector_bytes);
        }
    }
}

namespace {

std::string cue_time(std::uint32_t frames) {
    std::string text = "00:00:00";
    const std::uint32_t parts[3] = {frames / (60 * sectors_per_second),
                                    frames / sectors_per_second % 60, frames % sectors_per_second};
    for (int i = 0; i < 3; ++i) {
        text[3 * i] = static_cast<char>('0' + parts[i] / 10 % 10);
        text[3 * i + 1] = static_cast<char>('0' + parts[i] % 10);
    }
    return text;
}

}  // namespace

std::string cue_sheet_text(RawFormat format, std::uint32_t data_sectors,
                           std::uint32_t audio_sectors, const std::string& data_file,
                           const std::string& audio_file) {
    std::string mode = format.mode == DataMode::mode1 ? "MODE1/" : "MODE2/";
    mode += format.subchannel ? "2448" : "2352";
    std::string text =
        "FILE \"" + data_file + "\" BINARY\n  TRACK 01 " + mode + "\n    INDEX 01 00:00:00\n";
    if (audio_sectors == 0) {
        return text;
    }
    // Times count from the start of the file named last. After 1000 data sectors in a shared file
    // the pause is at 00:13:25 and the tone at 00:15:25; in a file of its own they are at 00:00:00
    // and 00:02:00.
    std::uint32_t pause = data_sectors;
    if (!audio_file.empty()) {
        text += "FILE \"" + audio_file + "\" BINARY\n";
        pause = 0;
    }
    return text + "  TRACK 02 AUDIO\n    INDEX 00 " + cue_time(pause) + "\n    INDEX 01 " +
           cue_time(pause + audio_pause_sectors) + "\n";
}
