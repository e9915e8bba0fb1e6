// Raw CD sectors as ECMA-130 lays them out, made from the 2048-byte sectors
// of an ISO image: the data track in mode 1 or mode 2 form 1 with its sync,
// header, EDC and the P and Q parity of its RSPC, an optional audio track
// after it, the 96 bytes of subchannel that 2448-byte images carry, and the
// CUE sheet that names the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t user_data_bytes = 2048;
constexpr std::size_t raw_sector_bytes = 2352;
constexpr std::size_t subchannel_bytes = 96;
// Sector addresses in headers and subchannel count from the start of the
// lead-in's last two seconds: logical sector 0 is 00:02:00.
constexpr std::uint32_t address_offset = 150;
// The pause that opens an audio track after the data track, in sectors.
constexpr std::uint32_t audio_pause_sectors = 150;
constexpr std::uint32_t sectors_per_second = 75;

enum class DataMode { mode1, mode2_form1 };
struct RawFormat {
    DataMode mode;
    bool subchannel;  // 2448-byte sectors instead of 2352
};
std::size_t sector_stride(RawFormat format);

// Encodes `count` sectors of the data track from its sector `first` on (the
// track starts at logical sector 0), from count * 2048 bytes of user data,
// into count * sector_stride bytes.
void encode_data_sectors(RawFormat format, std::uint32_t first, std::size_t count,
                         const unsigned char* user_data, unsigned char* out);

// Encodes `count` sectors of the audio track that follows a data track of
// `data_sectors` sectors, from the track's sector `first` on: its pause, then
// a tone.
void encode_audio_sectors(RawFormat format, std::uint32_t data_sectors, std::uint32_t first,
                          std::size_t count, unsigned char* out);

// The CUE sheet of a data track of `data_sectors` sectors, and of an audio
// track of `audio_sectors` sectors (pause included) when there are any: in
// one file, or in a file of their own when audio_file is not empty.
std::string cue_sheet_text(RawFormat format, std::uint32_t data_sectors,
                           std::uint32_t audio_sectors, const std::string& data_file,
                           const std::string& audio_file);

// One 2352-byte data sector at logical address `lba`, without subchannel.
void encode_data_sector(DataMode mode, std::uint32_t lba, const unsigned char* user_data,
                        unsigned char* sector);
