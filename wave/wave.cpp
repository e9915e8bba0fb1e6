#include "wave/wave.h"

#include <algorithm>
#include <array>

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

// The name of the WAVE file being written.
std::string output_name;

// The file is written in large steps from this buffer.
constexpr std::size_t output_buffer_size = std::size_t{1} << 20;
std::array<unsigned char, output_buffer_size> output_buffer;
std::size_t output_buffered = 0;

// Removes the unfinished file before the message is written, and says so when
// only a link to it could be left.
[[noreturn]] void fail_sample(Failure failure, const std::string& name, TextLine explanation) {
    if (discard_output_file() == Discarded::link_target_left) {
        TextLine note =
            explanation_line(Explanation::link_target_incomplete, {{output_name, false}});
        explanation.insert(explanation.end(), note.begin(), note.end());
    }
    fail(failure, name, explanation);
}

[[noreturn]] void fail_write_error(int error) {
    fail_sample(Failure::write_error, output_name,
                explanation_line(Explanation::write_failed,
                                 {host_text(full_host_path(output_name)), host_text(host_error_text(error))}));
}

void flush_output() {
    int error = 0;
    if (!write_output_file(output_buffer.data(), output_buffered, error)) {
        fail_write_error(error);
    }
    output_buffered = 0;
}

// Room for `size` more bytes at the buffer's end, written out first where it
// is short.
unsigned char* room_for(std::size_t size) {
    if (output_buffered + size > output_buffer.size()) {
        flush_output();
    }
    return output_buffer.data() + output_buffered;
}

void write_byte(unsigned value) {
    *room_for(1) = static_cast<unsigned char>(value & 0xFF);
    ++output_buffered;
}

void write_tag(const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) {
        write_byte(static_cast<unsigned char>(tag[i]));
    }
}

void close_output() {
    flush_output();
    int error = 0;
    if (!finish_output_file(error)) {
        fail_write_error(error);
    }
}

void write_header(std::int32_t byte_count) {
    // The sum is taken by its bit pattern, as the field is unsigned.
    std::uint32_t riff_size = static_cast<std::uint32_t>(byte_count) + 36;
    write_tag("RIFF");
    write_le32(riff_size);
    write_tag("WAVE");
    write_tag("fmt ");
    write_le32(16);
    write_le16(1);
    write_le16(channel_count);
    write_le32(sample_rate);
    write_le32(byte_rate);
    write_le16(block_align);
    write_le16(bits_per_sample);
    write_tag("data");
    write_le32(static_cast<std::uint32_t>(byte_count));
}

// The data: byte_count bytes of the source, pair by pair exchanged, with a dot
// before each step. An odd count leaves its last byte without a partner; the
// partner is taken as 0, and the pair's second written byte fills the place of
// RIFF's pad byte after an odd-sized chunk. A source that ends early or fails
// to read is an error.
void copy_samples(DiscFile* source, const std::string& source_path, std::int32_t byte_count) {
    std::int64_t padded_count = byte_count + std::int64_t{byte_count % 2};
    for (std::int64_t position = 0; position < byte_count; position += progress_step) {
        write_err(".");
        auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(progress_step, padded_count - position));
        // Each step is read straight into the output buffer and exchanged there.
        unsigned char* step = room_for(wanted);
        DiscRead read = read_disc_file(source, step, wanted);
        if (interrupted()) {
            end_interrupted();
        }
        if (read.bytes < wanted &&
            (read.failed || position + static_cast<std::int64_t>(read.bytes) < byte_count)) {
            fail_sample(Failure::read_error, source_path,
                        explain_read_failure(source, read, static_cast<std::uint64_t>(byte_count)));
        }
        std::fill(step + read.bytes, step + wanted, 0);
        swap_byte_pairs(step, wanted);
        output_buffered += wanted;
    }
}

}  // namespace

void write_le16(std::int16_t value) {
    auto bits = static_cast<std::uint16_t>(value);
    write_byte(bits);
    write_byte(bits >> 8U);
}

void write_le32(std::uint32_t value) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
        write_byte(value >> shift);
    }
}

void swap_byte_pairs(unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::swap(bytes[i], bytes[i + 1]);
    }
}

void write_wave(std::int32_t category, std::int32_t sample_number, const std::string& source_path,
                std::int32_t byte_count) {
    output_name = build_output_name(category, sample_number);
    output_buffered = 0;
    write_err(std::string(writing_file_prefix) + output_name + " .");
    flush_err();
    int error = 0;
    if (!create_output_file(output_name, error)) {
        fail_write_error(error);
    }
    DiscFile* source = open_disc_file(source_path);
    if (source == nullptr) {
        fail_sample(Failure::not_found, source_path, explain_not_found(source_path));
    }
    write_header(byte_count);
    copy_samples(source, source_path, byte_count);
    close_disc_file(source);
    close_output();
    write_err(std::string(sample_done) + "\n");
    flush_err();
}
