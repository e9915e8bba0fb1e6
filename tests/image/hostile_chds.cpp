/*
 * Builds CHDs that each carry one damage or one extreme, out of a track of 2448-byte frames. A
 * table pairs a name with a function that describes the CHD as a TestChd and hands it to
 * write_test_chd. Most cases mark chosen hunks with a kind of damage; the others put ready-made
 * compressed bytes in hunk 1, made here with zlib, liblzma, zstd and libFLAC from too much data or
 * data of an odd shape. Nothing is encoded until a case's function is called, and a lookup by name
 * applies that function to the fixture's frames, which are built once and kept.
 */
#include "tests/image/hostile_chds.h"

#include <FLAC/stream_encoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <stdexcept>

#include "tests/image/chd_fixture.h"

namespace image_test {

namespace {

constexpr std::uint32_t hunk_frames = 4;
// 4 frames of 2448 bytes make a hunk of 9792 bytes.
constexpr std::size_t hunk_bytes = hunk_frames * 2448;

// Packs four characters with the first in the highest byte, so "zlib" gives 0x7a6c6962. The string
// must have at least four characters.
constexpr std::uint32_t tag_of(const char* tag) {
    return std::uint32_t{static_cast<unsigned char>(tag[0])} << 24 |
           std::uint32_t{static_cast<unsigned char>(tag[1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(tag[2])} << 8 |
           std::uint32_t{static_cast<unsigned char>(tag[3])};
}

// Rounds up, so a last hunk that is partly filled counts too: 9 frames give (9 + 3) / 4 = 3 hunks.
std::uint32_t hunk_count(const Bytes& frames) {
    return static_cast<std::uint32_t>((frames.size() / 2448 + hunk_frames - 1) / hunk_frames);
}

// The bytes of one hunk, with zeros after the last frame where the track ends inside it. The hunk
// must start within the frames: the start is not checked, and only the end is clipped to their
// size.
Bytes hunk_of(const Bytes& frames, std::uint32_t hunk) {
    Bytes bytes(hunk_bytes, 0);
    const std::size_t start = std::size_t{hunk} * hunk_bytes;
    std::copy(frames.begin() + start, frames.begin() + std::min(frames.size(), start + hunk_bytes),
              bytes.begin());
    return bytes;
}

// The description that the cases start from: one track of the whole of `frames` and an empty map
// of damaged hunks, which the callers then fill in.
TestChd base(TestCodec codec, const Bytes& frames) {
    return {codec, "MODE1_RAW", frames, hunk_frames, {}};
}

// The map is keyed by hunk number and names just the hunks to damage. Hunk numbers count from 0,
// and the copy kinds carry the number of the hunk they point to.
Bytes written(const Bytes& frames, TestCodec codec, std::map<std::uint32_t, TestHunk> hunks) {
    TestChd chd = base(codec, frames);
    chd.hunks = std::move(hunks);
    return write_test_chd(chd);
}

// Hunk 1 as `given` bytes in the codec of `tag`.
Bytes with_given_hunk(const Bytes& frames, const char* tag, Bytes given) {
    TestChd chd = base(TestCodec::zstd, frames);
    // The given bytes need their own codec beside zstd, which the description keeps as its first,
    // so that the CHD can name both. For the tag "zstd" the two slots name the same codec.
    chd.second_codec = tag_of(tag);
    chd.given = std::move(given);
    chd.hunks[1] = {TestHunk::Kind::given};
    return write_test_chd(chd);
}

// Far more zeros than a hunk holds.
Bytes bomb_bytes() {
    // 64 hunks' worth, 626688 bytes. A run of one value compresses to very little, so the stream
    // stays small while its output would be 64 times the room a hunk has.
    return Bytes(hunk_bytes * 64, 0);
}

Bytes raw_deflate(const Bytes& data) {
    z_stream stream{};
    // The negative window bits make zlib write bare deflate data, with no zlib header before it
    // and no checksum after it.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives room for the worst case, so that the single call with Z_FINISH below can
    // complete the stream; any result but Z_STREAM_END is then an error.
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    // zlib's input pointer is not const by default, though deflate does not write through it.
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // The length is taken before deflateEnd, and deflateEnd runs before the result is tested, so
    // that the throw leaves no zlib state behind.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

// Raw LZMA1 of lc 3, lp 0, pb 2, as the format's encoder writes it.
Bytes raw_lzma(const Bytes& data) {
    lzma_options_lzma options{};
    // The preset fills in the dictionary size and the match finder; the three fields after it are
    // then set outright, since a raw stream has no header to tell a decoder what they are.
    lzma_lzma_preset(&options, 6);
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    // liblzma reads the filters up to the entry with LZMA_VLI_UNKNOWN, so the array must end with
    // it.
    const std::array<lzma_filter, 2> filters = {
        {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
    // Half as much again and 4096 bytes leave room for input that does not compress; the encoder
    // reports an error if the output does not fit.
    Bytes out(data.size() + data.size() / 2 + 4096);
    std::size_t written = 0;
    if (lzma_raw_buffer_encode(filters.data(), nullptr, data.data(), data.size(), out.data(),
                               &written, out.size()) != LZMA_OK) {
        throw std::runtime_error("lzma failed");
    }
    out.resize(written);
    return out;
}

// zstd's frame of `data` with its header rewritten to ask for a window of
// 2^31 bytes (exponent 21 over the least window of 2^10) and to name no
// content size: the magic, the descriptor, the window, then the blocks.
Bytes zstd_frame_of_2_gib_window(const Bytes& data) {
    Bytes frame(ZSTD_compressBound(data.size()));
    const std::size_t written =
        ZSTD_compress(frame.data(), frame.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(written) != 0) {
        throw std::runtime_error("zstd failed");
    }
    const unsigned descriptor = frame[4];
    // The low two bits announce a dictionary ID and bit 2 a checksum. The ID would move the start
    // of the blocks, and the checksum would stay behind them although the new descriptor, 0,
    // announces none.
    if ((descriptor & 0x07) != 0) {
        throw std::runtime_error("zstd wrote a checksum or a dictionary");
    }
    const bool single_segment = (descriptor >> 5 & 1) != 0;
    // The top two bits of the descriptor choose the width of the content size: 0, 2, 4 or 8 bytes,
    // but code 0 means 1 byte in a single-segment frame. Such a frame also has no window byte.
    const std::size_t size_field[] = {single_segment ? 1u : 0u, 2, 4, 8};
    // The magic and the descriptor take 5 bytes. A single-segment frame with size code 1 has its
    // blocks at 5 + 0 + 2 = 7; one with a window byte and size code 0 has them at 5 + 1 + 0 = 6.
    const std::size_t blocks = 5 + (single_segment ? 0 : 1) + size_field[descriptor >> 6];
    // The window byte holds the exponent in its top five bits and a fraction in the low three,
    // here 0.
    Bytes out = {0x28, 0xb5, 0x2f, 0xfd, 0x00, 21 << 3};
    out.insert(out.end(), frame.begin() + blocks, frame.begin() + written);
    return out;
}

// FLAC frames, no STREAMINFO, of the big-endian bytes as samples of the
// shape given.
Bytes flac_frames(const Bytes& data, unsigned channels, unsigned bits, unsigned block_size) {
    const std::size_t sample_bytes = bits / 8;
    // Samples per channel. A hunk of 9792 bytes gives 2448 for 16-bit stereo, 4896 for 16-bit mono
    // and 1632 for three channels of 16 bits; a remainder too small for one sample of each channel
    // would be dropped.
    const std::size_t samples = data.size() / (channels * sample_bytes);
    std::vector<FLAC__int32> interleaved(samples * channels);
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < sample_bytes; ++b) {
            value = value << 8 | data[i * sample_bytes + b];
        }
        // Extends the sign from the sample's own width to 32 bits. With 16 bits, 0xffff ^ 0x8000
        // is 0x7fff, and less 0x8000 that is -1; with 8 bits, 0x80 becomes 0 - 128 = -128.
        const std::uint32_t sign = std::uint32_t{1} << (bits - 1);
        interleaved[i] = static_cast<FLAC__int32>(static_cast<std::int64_t>(value ^ sign) -
                                                  static_cast<std::int64_t>(sign));
    }
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    // libFLAC takes these settings only before the stream is initialised.
    FLAC__stream_encoder_set_channels(encoder, channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, bits);
    FLAC__stream_encoder_set_sample_rate(encoder, 44100);
    FLAC__stream_encoder_set_blocksize(encoder, block_size);
    // Lifts libFLAC's limits of the streamable subset, so that they do not refuse an unusual
    // shape.
    FLAC__stream_encoder_set_streamable_subset(encoder, false);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, samples);
    Bytes out;
    // The lambda captures nothing, so that it converts to the C callback libFLAC expects; the
    // output arrives through `context`, which is `out`.
    const auto write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], std::size_t bytes,
                          std::uint32_t frame_samples, std::uint32_t,
                          void* context) -> FLAC__StreamEncoderWriteStatus {
        // Only the frames: the stream's signature and metadata come with no
        // samples.
        if (frame_samples > 0) {
            static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), buffer,
                                                 buffer + bytes);
        }
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    // The chain stops at the first step that fails. The finish belongs to it because it writes out
    // the last block, so `out` is complete only after it. The encoder is deleted on either
    // outcome, before the throw.
    const bool ok = FLAC__stream_encoder_init_stream(encoder, write, nullptr, nullptr, nullptr,
                                                     &out) == FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
                    FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(),
                                                             static_cast<std::uint32_t>(samples)) &&
                    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    if (!ok) {
        throw std::runtime_error("FLAC encoding failed");
    }
    return out;
}

// The format's plain FLAC hunk: 'B' for big-endian samples, then the frames.
Bytes flac_hunk(const Bytes& frames, unsigned channels, unsigned bits, unsigned block_size) {
    // Takes hunk 1 because that is where with_given_hunk puts the result, so the samples are the
    // track's own bytes for that place. The frames must therefore reach into a second hunk.
    Bytes out = {'B'};
    const Bytes flac = flac_frames(hunk_of(frames, 1), channels, bits, block_size);
    out.insert(out.end(), flac.begin(), flac.end());
    return out;
}

}  // namespace

const Bytes& hostile_chd_frames() {
    // Built at the first call and kept, so the reference stays valid and later callers share one
    // copy.
    static const Bytes frames =
        frames_of_sectors(raw_track(fixture_iso("--norock"), {DataMode::mode1, false}));
    return frames;
}

std::uint32_t hostile_chd_hunk_count() {
    return hunk_count(hostile_chd_frames());
}

const std::vector<HostileChd>& hostile_chds() {
    // The functions work on the frames they are passed, not on the fixture's. The frames must fill
    // at least ten hunks, or hunk 9 below would not be a later hunk of the same CHD.
    static const std::vector<HostileChd> chds = {
        {"copy_of_itself",
         [](const Bytes& f) {
             return written(f, TestCodec::cdzs, {{3, {TestHunk::Kind::copy, 3}}});
         }},
        {"copy_of_a_later_hunk",
         [](const Bytes& f) {
             return written(f, TestCodec::cdzs, {{3, {TestHunk::Kind::copy, 9}}});
         }},
        {"copy_of_a_far_hunk",
         [](const Bytes& f) {
             // The number is far above the count of hunks in a track of CD size.
             return written(f, TestCodec::cdzs, {{3, {TestHunk::Kind::copy, 0xffffff}}});
         }},
        // Hunk 3 copies the later 5, and 4 copies 3.
        {"copy_of_a_bad_copy",
         [](const Bytes& f) {
             return written(f, TestCodec::cdzs,
                            {{3, {TestHunk::Kind::copy, 5}}, {4, {TestHunk::Kind::copy, 3}}});
         }},
        // Hunks 3 and 4 copy each other.
        {"copy_loop",
         [](const Bytes& f) {
             return written(f, TestCodec::cdzs,
                            {{3, {TestHunk::Kind::copy, 4}}, {4, {TestHunk::Kind::copy, 3}}});
         }},
        // Every hunk after the first copies the one before it.
        {"copy_chain",
         [](const Bytes& f) {
             // Reading the last hunk leads back through all the others: hunk 5 copies 4, which
             // copies 3, and so on down to hunk 0, the one hunk with data of its own.
             std::map<std::uint32_t, TestHunk> hunks;
             for (std::uint32_t hunk = 1; hunk < hunk_count(f); ++hunk) {
                 hunks[hunk] = {TestHunk::Kind::copy, hunk - 1};
             }
             return written(f, TestCodec::cdzs, hunks);
         }},
        {"hunk_crc",
         [](const Bytes& f) {
             return written(f, TestCodec::cdzs, {{2, {TestHunk::Kind::wrong_crc}}});
         }},
        {"length_past_the_file",
         [](const Bytes& f) {
             return written(f, TestCodec::zstd, {{hunk_count(f) - 1, {TestHunk::Kind::past_end}}});
         }},
        {"length_longer_than_a_hunk",
         [](const Bytes& f) {
             return written(f, TestCodec::cdzs, {{2, {TestHunk::Kind::longer_than_a_hunk}}});
         }},
        // 0xffffffff in a map of 32-bit lengths, in the last hunk, whose
        // length no later offset adds up.
        {"length_0xffffffff",
         [](const Bytes& f) {
             TestChd chd = base(TestCodec::zstd, f);
             chd.length_bits = 32;
             chd.hunks[hunk_count(f) - 1] = {TestHunk::Kind::length_all_ones};
             return write_test_chd(chd);
         }},
        {"codec_output_short",
         [](const Bytes& f) {
             return written(f, TestCodec::zstd, {{1, {TestHunk::Kind::short_output}}});
         }},
        {"codec_output_long",
         [](const Bytes& f) {
             return written(f, TestCodec::zstd, {{1, {TestHunk::Kind::long_output}}});
         }},
        {"cd_output_short",
         [](const Bytes& f) {
             return written(f, TestCodec::cdzs, {{1, {TestHunk::Kind::short_output}}});
         }},
        {"deflate_past_the_hunk",
         [](const Bytes& f) { return with_given_hunk(f, "zlib", raw_deflate(bomb_bytes())); }},
        {"lzma_past_the_hunk",
         [](const Bytes& f) { return with_given_hunk(f, "lzma", raw_lzma(bomb_bytes())); }},
        {"zstd_window_of_2_gib",
         [](const Bytes& f) {
             // The blocks still hold the real bytes of hunk 1, so the window asked for is what
             // sets this frame apart.
             return with_given_hunk(f, "zstd", zstd_frame_of_2_gib_window(hunk_of(f, 1)));
         }},
        {"flac_blocks_of_17",
         [](const Bytes& f) { return with_given_hunk(f, "flac", flac_hunk(f, 2, 16, 17)); }},
        {"flac_mono",
         [](const Bytes& f) { return with_given_hunk(f, "flac", flac_hunk(f, 1, 16, 1024)); }},
        {"flac_three_channels",
         [](const Bytes& f) { return with_given_hunk(f, "flac", flac_hunk(f, 3, 16, 1024)); }},
        {"flac_8_bits",
         [](const Bytes& f) { return with_given_hunk(f, "flac", flac_hunk(f, 2, 8, 1024)); }},
        {"flac_24_bits",
         [](const Bytes& f) { return with_given_hunk(f, "flac", flac_hunk(f, 2, 24, 1024)); }},
        // More entries than a CD's 99 tracks take, before the track's.
        {"metadata_long_chain",
         [](const Bytes& f) {
             TestChd chd = base(TestCodec::zstd, f);
             chd.foreign_metadata = 500;
             return write_test_chd(chd);
         }},
    };
    return chds;
}

// Makes the CHD anew at each call. An unknown name throws, so that a misspelt one cannot pass for
// a case.
Bytes hostile_chd(const std::string& name) {
    for (const HostileChd& chd : hostile_chds()) {
        if (chd.name == name) {
            return chd.make(hostile_chd_frames());
        }
    }
    throw std::invalid_argument("no hostile CHD " + name);
}

}  // namespace image_test
