// Writing one disc sample file as a WAVE file: a 44-byte header for mono 16-bit
// PCM at 38000 samples per second, then the samples with the two bytes of each
// exchanged, since the disc holds them most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the WAVE file of one sample into the current directory, under the name
// from build_output_name, from the disc file at source_path whose bytes the size
// probe counted. Returns once the file is complete and both files are closed;
// on any failure it writes its message and ends the run.
void write_wave(std::int32_t category, std::int32_t sample_number, const std::string& source_path,
                std::int32_t byte_count);

// The header's fields, least significant byte first, to the WAVE file that
// write_wave has open.
void write_le16(std::int16_t value);
void write_le32(std::uint32_t value);

// Both readings of a disc file go by steps of this many bytes, each with its
// progress dot, so that on a slow drive every dot shows as its step is read.
constexpr std::size_t progress_step = 51200;

// Exchanges the two bytes of every pair; size is even.
void swap_byte_pairs(unsigned char* bytes, std::size_t size);
