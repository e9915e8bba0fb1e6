/*
 * Builds the descriptor files as byte strings in memory and leaves writing them to the caller. The
 * CloneCD text is put together from sections, the Alcohol file is a zeroed block whose fields are
 * filled in at fixed offsets, and the Nero image grows from front to back. Hence the two helpers:
 * put_le overwrites little-endian fields in place, while append_be adds big-endian ones at the
 * end.
 */
#include "tests/descriptor_files.h"

#include <cstring>

namespace test {

namespace {

// Two seconds at 75 sectors a second: the distance between a sector's number and its address in
// minutes, seconds and frames.
constexpr std::uint32_t pregap_sectors = 150;

// Writes the low `count` bytes, lowest first, over bytes that must already exist; the string is
// not extended. The value 0x0930 in two bytes becomes 30 09.
void put_le(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

void append_be(std::string& bytes, std::uint64_t value, std::size_t count) {
    // The index is unsigned, so it is tested before it is lowered; a test for i >= 0 would never
    // end the loop.
    for (std::size_t i = count; i-- > 0;) {
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// The address counts from 150 sectors before sector 0, at 4500 sectors a minute. A plba of 0 gives
// 00:02:00, and 4350 gives 01:00:00. The control value is printed in decimal after "0x0", so it
// has to be a single digit.
std::string toc_entry(int number, const char* point, int control, std::uint32_t plba) {
    const std::uint32_t address = plba + pregap_sectors;
    return "[Entry " + std::to_string(number) + "]\r\nSession=1\r\nPoint=" + point +
           "\r\nADR=0x01\r\nControl=0x0" + std::to_string(control) +
           "\r\nTrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\nPMin=" +
           std::to_string(address / 4500) + "\r\nPSec=" + std::to_string(address / 75 % 60) +
           "\r\nPFrame=" + std::to_string(address % 75) + "\r\nPLBA=" + std::to_string(plba) +
           "\r\n";
}

}  // namespace

std::string clonecd_descriptor(int mode, std::uint32_t sectors) {
    // Points A0 and A1 give the first and last track as their minute, A2 the
    // lead-out's start.
    std::string text =
        "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\nSessions=1\r\n"
        "DataTracksScrambled=0\r\nCDTextLength=0\r\n[Session 1]\r\nPreGapMode=" +
        std::to_string(mode) + "\r\nPreGapSubC=0\r\n";
    // 4500 - 150 = 4350, which toc_entry turns back into minute 1, second 0, frame 0: track 1.
    text += toc_entry(0, "0xa0", 4, 1 * 4500 - pregap_sectors);
    text += toc_entry(1, "0xa1", 4, 1 * 4500 - pregap_sectors);
    text += toc_entry(2, "0xa2", 4, sectors);
    text += toc_entry(3, "0x01", 4, 0);
    text += "[TRACK 1]\r\nMODE=" + std::to_string(mode) + "\r\nINDEX 1=0\r\n";
    return text;
}

namespace {

// UTF-16LE of UTF-8 text, and its NUL.
std::string utf16_le(const std::string& text) {
    std::string units;
    const auto put = [&](std::uint32_t unit) {
        units += static_cast<char>(unit & 0xFF);
        units += static_cast<char>(unit >> 8);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone decides the length, and the bytes after it are taken unchecked, so
        // the text must be valid UTF-8.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask drops the lead byte's length marker. For E3 82 B2 it is 0x0F and leaves 3; two
        // further groups of six bits then make U+30B2.
        std::uint32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            code_point = code_point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        // Beyond 16 bits a character takes a surrogate pair: U+1F600 leaves 0xF600, which splits
        // into D83D and DE00.
        if (code_point >= 0x10000) {
            put(0xD800 + ((code_point - 0x10000) >> 10));
            put(0xDC00 + ((code_point - 0x10000) & 0x3FF));
        } else {
            put(code_point);
        }
    }
    put(0);
    return units;
}

}  // namespace

std::string alcohol_descriptor(unsigned char mode, std::uint16_t sector_size, std::uint64_t offset,
                               std::uint32_t sectors, const std::string& data_file, bool utf16) {
    // Each offset follows from the one before: session at 88, tracks at 112, extra at 432, footer
    // at 440 and file name at 456. The string is made exactly 456 bytes long, so the fields fit
    // inside it and the name appended at the end lands where the footer points.
    constexpr std::size_t header = 0x58;
    constexpr std::size_t session = header;
    constexpr std::size_t tracks = session + 24;
    constexpr std::size_t track_block = 80;
    constexpr std::size_t blocks = 4;  // A0, A1, A2, then track 1
    constexpr std::size_t extra = tracks + blocks * track_block;
    constexpr std::size_t footer = extra + 8;
    constexpr std::size_t file_name = footer + 16;
    std::string bytes(file_name, '\0');
    std::memcpy(bytes.data(), "MEDIA DESCRIPTOR", 16);
    bytes[0x10] = 1;
    bytes[0x11] = 3;
    put_le(bytes, 0x12, 0, 2);  // a CD-ROM
    put_le(bytes, 0x14, 1, 2);  // one session
    put_le(bytes, 0x50, session, 4);

    put_le(bytes, session + 0, static_cast<std::uint32_t>(-150), 4);
    put_le(bytes, session + 4, sectors, 4);
    put_le(bytes, session + 8, 1, 2);
    bytes[session + 10] = static_cast<char>(blocks);
    bytes[session + 11] = static_cast<char>(blocks - 1);
    put_le(bytes, session + 12, 1, 2);
    put_le(bytes, session + 14, 1, 2);
    put_le(bytes, session + 20, tracks, 4);

    const unsigned char points[] = {0xA0, 0xA1, 0xA2};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t block = tracks + i * track_block;
        bytes[block + 2] = 0x14;
        bytes[block + 4] = static_cast<char>(points[i]);
        // For the lead-out this is the minute of its address: 4350 sectors give 4500 / 4500 = 1.
        bytes[block + 9] = static_cast<char>(i == 2 ? (sectors + 150) / 4500 : 1);
    }
    const std::size_t track = tracks + 3 * track_block;
    bytes[track + 0] = static_cast<char>(mode);
    // 2448 is a raw sector of 2352 bytes with 96 bytes of subchannel after it, which the track
    // block has to announce.
    bytes[track + 1] = sector_size == 2448 ? 0x08 : 0x00;
    bytes[track + 2] = 0x14;
    bytes[track + 4] = 1;
    bytes[track + 10] = 2;  // 00:02:00
    put_le(bytes, track + 12, extra, 4);
    put_le(bytes, track + 16, sector_size, 2);
    put_le(bytes, track + 36, 0, 4);
    put_le(bytes, track + 40, offset, 8);
    put_le(bytes, track + 48, 1, 4);
    put_le(bytes, track + 52, footer, 4);

    put_le(bytes, extra + 0, pregap_sectors, 4);
    put_le(bytes, extra + 4, sectors, 4);
    put_le(bytes, footer + 0, file_name, 4);
    put_le(bytes, footer + 4, utf16 ? 1 : 0, 4);
    // utf16_le ends its result with a two-byte NUL itself; the plain name gets its single one
    // here.
    bytes += utf16 ? utf16_le(data_file) : data_file + '\0';
    return bytes;
}

std::string nero_image(const std::string& track, std::uint16_t sector_size, NeroChunks chunks) {
    const std::uint64_t pregap = std::uint64_t{pregap_sectors} * sector_size;
    std::string image(pregap, '\0');
    image += track;
    // Taken before any chunk is added, since the footer must point back to where the chunks begin.
    const std::uint64_t first_chunk = image.size();
    const bool version_2 = chunks != NeroChunks::dao_v1;
    const std::uint16_t mode = sector_size == 2048 ? 0x0000 : sector_size == 2352 ? 0x0600 : 0x0F00;
    if (chunks == NeroChunks::dao_v2 || chunks == NeroChunks::dao_v1) {
        const std::size_t width = version_2 ? 8 : 4;
        std::string body;
        // The parts before the track take 4 + 14 + 2 + 1 + 1 = 22 bytes, the track's fixed fields
        // 12 + 2 + 2 + 2 = 18, and then come three offsets. That makes 64 bytes with 8-byte
        // offsets and 52 with 4-byte ones, equal to body.size() below.
        append_be(body, 22 + 18 + 3 * width, 4);  // the chunk's size again
        body += std::string(14, '\0');            // no UPC
        append_be(body, 0, 2);                    // TOC type
        body += '\1';                             // first and last track
        body += '\1';
        body += std::string(12, '\0');  // no ISRC
        append_be(body, sector_size, 2);
        append_be(body, mode, 2);
        append_be(body, 0, 2);
        append_be(body, 0, width);  // index 0: the pregap
        // Index 1 starts where the pregap ends, at 150 * 2048 = 307200 for 2048-byte sectors; the
        // next offset is the track's end.
        append_be(body, pregap, width);
        append_be(body, pregap + track.size(), width);
        image += version_2 ? "DAOX" : "DAOI";
        append_be(image, body.size(), 4);
        image += body;
    } else if (chunks == NeroChunks::tao_v2) {
        std::string body;
        append_be(body, pregap, 8);
        append_be(body, track.size(), 8);
        append_be(body, sector_size == 2048 ? 0 : 3, 4);
        append_be(body, 0, 4);
        append_be(body, 0, 4);
        image += "ETN2";
        append_be(image, body.size(), 4);
        image += body;
    }
    // An empty chunk that closes the list. With NeroChunks::none it is the first chunk too, so the
    // footer points straight at it.
    image += "END!";
    append_be(image, 0, 4);
    // The footer has to come last, because readers find it from the end of the file: 12 bytes with
    // an 8-byte offset, or 8 bytes with a 4-byte one.
    if (version_2) {
        image += "NER5";
        append_be(image, first_chunk, 8);
    } else {
        image += "NERO";
        append_be(image, first_chunk, 4);
    }
    return image;
}

}  // namespace test
