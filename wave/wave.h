// Writing one disc sample file as a WAVE file: a 44-byte header for mono 16-bit
// PCM at 38000 samples per second, then the samples with the two bytes of each
// exchanged, since the disc holds them most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "disc/disc.h"
#include "messages/messages.h"
#include "platform/output.h"

// Both readings of a disc file go by steps of this many bytes, each with its
// progress dot, so that on a slow drive every dot shows as its step is read.
constexpr std::size_t progress_step = 51200;

// Exchanges the two bytes of every pair; size is even.
void swap_byte_pairs(unsigned char* bytes, std::size_t size);

// Writes the run's WAVE files one at a time, through a buffer of its own.
class WaveWriter {
  public:
    WaveWriter();
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    // Writes the WAVE file of one sample into the current directory, under the
    // name from build_output_name, from the disc file at source_path whose
    // bytes the size probe counted; the file takes the name, replacing what it
    // held, only once it is whole. None once the file is complete and both
    // files are closed; else the failure, once the unfinished file has been
    // discarded and the name holds what it held before.
    std::optional<RunFailure> write(DiscDrives& drives, std::int32_t category,
                                    std::int32_t sample_number, const std::string& source_path,
                                    std::int32_t byte_count);

  private:
    std::optional<RunFailure> write_file(DiscDrives& drives, const std::string& source_path,
                                         std::int32_t byte_count);
    std::optional<RunFailure> copy_samples(DiscFile* source, const std::string& source_path,
                                           std::int32_t byte_count);
    // At the start of the empty buffer.
    void write_header(std::int32_t byte_count);
    void put_le16(std::int16_t value);
    void put_le32(std::uint32_t value);
    void put_tag(const char (&tag)[5]);
    std::optional<OutputError> flush();
    RunFailure write_error(OutputError error);

    // The file is written in large steps from this buffer; none when no
    // storage could be had for it.
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t buffered_ = 0;
    std::string name_;
    OutputFile file_;
};
