/*
 * Turns one disc sample file into a WAVE file in a single pass through one buffer. write settles
 * the name and creates the output, then write_file opens the disc file, puts the header into the
 * empty buffer and lets copy_samples append the data behind it, emptying the buffer whenever the
 * next step would not fit. The put functions and copy_samples share buffered_ as the place of the
 * next byte, so the header has to come first. Failures travel back as values, and write alone
 * discards the unfinished file.
 */
#include "wave/wave.h"

#include <algorithm>
#include <new>

#include "catalogue/catalogue.h"
#include "disc/disc.h"
#include "messages/messages.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interruption.h"
#include "platform/output.h"

namespace {

constexpr std::int32_t sample_rate = 38000;
constexpr std::int32_t channel_count = 1;
constexpr std::int32_t bits_per_sample = 16;
constexpr std::int32_t byte_rate = bits_per_sample * sample_rate / 8 * channel_count;
constexpr std::int32_t block_align = bits_per_sample / 8 * channel_count;

// Must hold at least one progress step, as copy_samples takes it that a step fits after a flush.
// The first filling is the 44-byte header and 20 steps, 1024044 bytes; a 21st step would pass
// 1048576.
constexpr std::size_t buffer_size = std::size_t{1} << 20;

}  // namespace

void swap_byte_pairs(unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::swap(bytes[i], bytes[i + 1]);
    }
}

// A failed allocation leaves buffer_ null instead of throwing; write tests for that before
// anything is stored.
WaveWriter::WaveWriter() : buffer_(new (std::nothrow) unsigned char[buffer_size]) {}

void WaveWriter::put_le16(std::int16_t value) {
    auto bits = static_cast<std::uint16_t>(value);
    buffer_[buffered_++] = static_cast<unsigned char>(bits & 0xFFU);
    buffer_[buffered_++] = static_cast<unsigned char>(bits >> 8U);
}

// Shifts give the low byte first whatever the host's byte order: 38000, or 0x9470, becomes 70 94
// 00 00.
void WaveWriter::put_le32(std::uint32_t value) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
        buffer_[buffered_++] = static_cast<unsigned char>((value >> shift) & 0xFFU);
    }
}

void WaveWriter::put_tag(const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) {
        buffer_[buffered_++] = static_cast<unsigned char>(tag[i]);
    }
}

// The 36 added are the header's bytes after the RIFF tag and the size field, 44 - 8.
void WaveWriter::write_header(std::int32_t byte_count) {
    // The sum is taken by its bit pattern, as the field is unsigned.
    std::uint32_t riff_size = static_cast<std::uint32_t>(byte_count) + 36;
    put_tag("RIFF");
    put_le32(riff_size);
    put_tag("WAVE");
    put_tag("fmt ");
    put_le32(16);
    put_le16(1);
    put_le16(channel_count);
    put_le32(sample_rate);
    put_le32(byte_rate);
    put_le16(block_align);
    put_le16(bits_per_sample);
    put_tag("data");
    put_le32(static_cast<std::uint32_t>(byte_count));
}

std::optional<OutputError> WaveWriter::flush() {
    std::optional<OutputError> error = file_.write(buffer_.get(), buffered_);
    buffered_ = 0;
    return error;
}

RunFailure WaveWriter::write_error(OutputError error) {
    return RunFailure{
        Failure::write_error, name_,
        explanation_line(Explanation::write_failed, {host_text(full_host_path(name_)),
                                                     host_text(host_error_text(error.code))})};
}

// The data: byte_count bytes of the source, pair by pair exchanged, with a dot
// before each step. An odd count leaves its last byte without a partner; the
// partner is taken as 0, and the pair's second written byte fills the place of
// RIFF's pad byte after an odd-sized chunk. A source that ends early or fails
// to read is an error.
std::optional<RunFailure> WaveWriter::copy_samples(DiscFile* source, const std::string& source_path,
                                                   std::int32_t byte_count) {
    // Rounds an odd count up to a whole pair, in 64 bits so that the largest 32-bit count does not
    // overflow. With 51201 bytes it is 51202, read as steps of 51200 and 2.
    std::int64_t padded_count = byte_count + std::int64_t{byte_count % 2};
    for (std::int64_t position = 0; position < byte_count; position += progress_step) {
        write_err(progress_dot);
        auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(progress_step, padded_count - position));
        if (buffered_ + wanted > buffer_size) {
            if (std::optional<OutputError> error = flush()) {
                return write_error(*error);
            }
        }
        // Each step is read straight into the output buffer and exchanged there.
        unsigned char* step = buffer_.get() + buffered_;
        DiscRead read = read_disc_file(source, step, wanted);
        // Asked before the read's result is judged, so that a read cut short by an interruption is
        // not told as a read error.
        if (interrupted()) {
            return RunFailure{Failure::interrupted, {}, {}};
        }
        // The one short read allowed lacks just the added partner: of 101 bytes, 102 are wanted
        // and 101 will do, but 100 are an error.
        if (read.bytes < wanted &&
            (read.failed || position + static_cast<std::int64_t>(read.bytes) < byte_count)) {
            return RunFailure{
                Failure::read_error, source_path,
                explain_read_failure(source, read, static_cast<std::uint64_t>(byte_count))};
        }
        std::fill(step + read.bytes, step + wanted, 0);
        swap_byte_pairs(step, wanted);
        buffered_ += wanted;
    }
    return std::nullopt;
}

// The steps between the creation of the file and its finish; the caller
// discards it after any failure.
std::optional<RunFailure> WaveWriter::write_file(DiscDrives& drives, const std::string& source_path,
                                                 std::int32_t byte_count) {
    OrFailure<OpenDiscFile> source = drives.open(source_path);
    if (source.failed()) {
        return source.failure();
    }
    write_header(byte_count);
    if (std::optional<RunFailure> failure =
            copy_samples(source.value().get(), source_path, byte_count)) {
        return failure;
    }
    source.value().reset();
    // What is still in the buffer goes out before finish; a short sample's header and data are
    // written here for the first time.
    std::optional<OutputError> error = flush();
    if (!error) {
        error = file_.finish();
    }
    if (error) {
        return write_error(*error);
    }
    return std::nullopt;
}

std::optional<RunFailure> WaveWriter::write(DiscDrives& drives, std::int32_t category,
                                            std::int32_t sample_number,
                                            const std::string& source_path,
                                            std::int32_t byte_count) {
    OrFailure<std::string> name = build_output_name(category, sample_number);
    if (!buffer_ || name.failed()) {
        return RunFailure{Failure::memory, {}, {}};
    }
    name_ = std::move(name.value());
    // A sample that failed midway may have left bytes in the buffer, which would otherwise come
    // before this file's header.
    buffered_ = 0;
    write_err(writing_file_line(name_));
    flush_err();
    if (std::optional<OutputError> error = file_.create(name_, Unfinished::unnamed)) {
        return write_error(*error);
    }
    if (std::optional<RunFailure> failure = write_file(drives, source_path, byte_count)) {
        file_.discard();
        return failure;
    }
    write_err(sample_done_line);
    flush_err();
    return std::nullopt;
}
