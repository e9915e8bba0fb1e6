#include "wave/wave.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "catalogue/catalogue.h"
#include "disc/disc.h"
#include "messages/messages.h"
#include "platform/console.h"

namespace {

constexpr std::int32_t sample_rate = 38000;
constexpr std::int32_t channel_count = 1;
constexpr std::int32_t bits_per_sample = 16;
constexpr std::int32_t byte_rate = bits_per_sample * sample_rate / 8 * channel_count;
constexpr std::int32_t block_align = bits_per_sample / 8 * channel_count;

// The WAVE file being written, between its opening and its closing, and its
// name for the write error.
std::FILE* output_stream = nullptr;
std::string output_name;

std::array<unsigned char, progress_step> copy_block;
constexpr std::size_t output_buffer_size = 1 << 20;

[[noreturn]] void fail_write_error() {
    fail(Failure::write_error, output_name);
}

// Every byte of the file counts, the header's included.
void write_byte(unsigned value) {
    if (std::fputc(static_cast<int>(value & 0xFF), output_stream) == EOF) {
        fail_write_error();
    }
}

void write_tag(const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) {
        write_byte(static_cast<unsigned char>(tag[i]));
    }
}

// A runtime may keep the failure of its last flush from fclose (Wine's does),
// so the flush and the stream's error mark are looked at before the close.
void close_output() {
    bool failed = std::fflush(output_stream) != 0 || std::ferror(output_stream) != 0;
    failed = std::fclose(output_stream) != 0 || failed;
    output_stream = nullptr;
    if (failed) {
        fail_write_error();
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
        DiscRead read = read_disc_file(source, copy_block.data(), wanted);
        if (read.bytes < wanted &&
            (read.failed || position + static_cast<std::int64_t>(read.bytes) < byte_count)) {
            fail(Failure::read_error, source_path);
        }
        std::fill(copy_block.begin() + static_cast<std::ptrdiff_t>(read.bytes),
                  copy_block.begin() + static_cast<std::ptrdiff_t>(wanted), 0);
        swap_byte_pairs(copy_block.data(), wanted);
        if (std::fwrite(copy_block.data(), 1, wanted, output_stream) != wanted) {
            fail_write_error();
        }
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
    write_err(format_text("writing file %s .", output_name.c_str()));
    output_stream = std::fopen(output_name.c_str(), "wb");
    if (output_stream == nullptr) {
        fail_write_error();
    }
    DiscFile* source = open_disc_file(source_path);
    if (source == nullptr) {
        fail(Failure::not_found, source_path);
    }
    std::setvbuf(output_stream, nullptr, _IOFBF, output_buffer_size);
    write_header(byte_count);
    copy_samples(source, source_path, byte_count);
    close_disc_file(source);
    close_output();
    write_err("done.\n");
}
