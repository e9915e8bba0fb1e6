// The codec libraries as the Windows build links them (zlib, liblzma, libzstd,
// libFLAC), run under Wine: each decodes what Linux's own command-line tools
// encoded from the same PCM, in the forms a compressed disc image uses (raw
// deflate, raw LZMA1 with lc=3 lp=0 pb=2, a zstd frame, FLAC frames of 588
// stereo samples). VXTRACT_CODEC_FIXTURES names the folder that
// tests/wine/codec_fixtures.sh wrote.
#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Returns the fixture's bytes, or an empty string after recording a failure. ADD_FAILURE lets a
// function that returns a value report without aborting, so each test has to check for empty
// before it decodes.
std::string fixture(const std::string& name) {
    const char* folder = std::getenv("VXTRACT_CODEC_FIXTURES");
    if (folder == nullptr) {
        ADD_FAILURE() << "VXTRACT_CODEC_FIXTURES names no folder";
        return {};
    }
    std::string path = std::string(folder) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 16-bit big-endian stereo, not a whole number of 588-sample blocks.
struct CodecTest : testing::Test {
    void SetUp() override {
        pcm = fixture("pcm.raw");
        // A stereo sample takes 4 bytes, so a block is 4 * 588 = 2352 bytes and the PCM must
        // exceed 23520. An unreadable fixture has size 0 and stops here, before the test body
        // runs.
        ASSERT_GT(pcm.size(), 4u * 588 * 10);
        // The remainder forces a short last block, which the FLAC frame count below depends on.
        ASSERT_NE(pcm.size() % (4 * 588), 0u);
    }
    std::string pcm;
};

TEST_F(CodecTest, ZlibInflatesRawDeflate) {
    std::string deflated = fixture("pcm.deflate");
    ASSERT_FALSE(deflated.empty());
    z_stream stream{};
    // Negative window bits select raw deflate, with no zlib header and no trailing checksum, so
    // only the comparison with pcm proves the bytes right.
    ASSERT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
    // The spare byte lets output that runs too long show up as a wrong size instead of being cut
    // to a match.
    std::string out(pcm.size() + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // All input and enough room are given at once, so a single call has to reach the end of the
    // stream.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_TRUE(out == pcm) << "inflated " << out.size() << " bytes of " << pcm.size();
}

// Raw LZMA1 carries no header: the decoder is told the properties.
std::string lzma1_decode(const std::string& packed, std::size_t out_size, lzma_ret& result) {
    lzma_options_lzma options{};
    // This returns true on failure. It fills every option first, so the assignments below must
    // follow it.
    EXPECT_FALSE(lzma_lzma_preset(&options, 6));
    options.dict_size = 1u << 16;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    // The filter chain is an array without a length; the LZMA_VLI_UNKNOWN entry ends it.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    result = lzma_raw_decoder(&stream, filters);
    if (result != LZMA_OK) {
        return {};
    }
    std::string out(out_size, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
    stream.avail_in = packed.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = out.size();
    result = lzma_code(&stream, LZMA_FINISH);
    // Cut to the bytes really produced, so the zero filling never reaches the comparison, even
    // after a decoding error.
    out.resize(stream.total_out);
    lzma_end(&stream);
    return out;
}

TEST_F(CodecTest, LzmaDecodesRawLzma1) {
    std::string packed = fixture("pcm.lzma1");
    ASSERT_FALSE(packed.empty());
    lzma_ret result{};
    std::string out = lzma1_decode(packed, pcm.size() + 1, result);
    // xz ends a raw LZMA1 stream with its end marker.
    EXPECT_EQ(result, LZMA_STREAM_END);
    EXPECT_TRUE(out == pcm) << "decoded " << out.size() << " bytes of " << pcm.size();
}

TEST_F(CodecTest, ZstdDecompressesAFrame) {
    std::string frame = fixture("pcm.zst");
    ASSERT_FALSE(frame.empty());
    // The content size is an optional frame header field; a frame written without it fails here
    // even if its data is sound.
    EXPECT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), pcm.size());
    std::string out(pcm.size() + 1, '\0');
    // The result is either a byte count or an error code in the same type, so it must be tested
    // before it is used as a size.
    std::size_t size = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
    ASSERT_FALSE(ZSTD_isError(size)) << ZSTD_getErrorName(size);
    out.resize(size);
    EXPECT_TRUE(out == pcm) << "decompressed " << out.size() << " bytes of " << pcm.size();
}

// The FLAC decoder over a stream in memory, collecting the samples as 16-bit
// big-endian bytes, the order the encoder was given them in.
struct FlacRun {
    std::string in;
    // Never passes in.size(), which keeps the subtraction in read_flac from wrapping.
    std::size_t position = 0;
    std::string out;
    unsigned channels = 0;
    unsigned bits = 0;
    std::size_t frames = 0;
    bool failed = false;
};

// On entry *bytes holds the room in buffer; on return it must hold the count actually copied.
FLAC__StreamDecoderReadStatus read_flac(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                        std::size_t* bytes, void* data) {
    auto& run = *static_cast<FlacRun*>(data);
    std::size_t count = std::min(*bytes, run.in.size() - run.position);
    std::memcpy(buffer, run.in.data() + run.position, count);
    run.position += count;
    *bytes = count;
    return count == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                      : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Called for each decoded frame. The samples arrive as one array per channel and are interleaved
// here, left then right, to match the PCM.
FLAC__StreamDecoderWriteStatus write_flac(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const channels[], void* data) {
    auto& run = *static_cast<FlacRun*>(data);
    run.channels = frame->header.channels;
    run.bits = frame->header.bits_per_sample;
    ++run.frames;
    for (unsigned i = 0; i < frame->header.blocksize; ++i) {
        for (unsigned channel = 0; channel < frame->header.channels; ++channel) {
            // The conversion keeps the low 16 bits in two's complement: -2 becomes 0xFFFE and is
            // stored as FF FE.
            auto sample = static_cast<std::uint16_t>(channels[channel][i]);
            run.out.push_back(static_cast<char>(sample >> 8));
            run.out.push_back(static_cast<char>(sample & 0xFF));
        }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC can carry on after reporting an error here, so the flag keeps it for the test to check.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<FlacRun*>(data)->failed = true;
}

TEST_F(CodecTest, FlacDecodesFramesOf588Samples) {
    FlacRun run;
    run.in = fixture("pcm.flac");
    ASSERT_FALSE(run.in.empty());
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    ASSERT_NE(decoder, nullptr);
    // The null arguments are the optional seek, tell, length, end-of-file and metadata callbacks.
    // The decoder keeps the pointer to run, which must outlive it.
    ASSERT_EQ(FLAC__stream_decoder_init_stream(decoder, read_flac, nullptr, nullptr, nullptr,
                                               nullptr, write_flac, nullptr, flac_error, &run),
              FLAC__STREAM_DECODER_INIT_STATUS_OK);
    EXPECT_TRUE(FLAC__stream_decoder_process_until_end_of_stream(decoder));
    EXPECT_EQ(FLAC__stream_decoder_get_state(decoder), FLAC__STREAM_DECODER_END_OF_STREAM);
    FLAC__stream_decoder_delete(decoder);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.channels, 2u);
    EXPECT_EQ(run.bits, 16u);
    // Division rounded up, to count the short last frame: 25000 bytes would give (25000 + 2351) /
    // 2352 = 11 frames, ten full and one partial.
    EXPECT_EQ(run.frames, (pcm.size() + 4 * 588 - 1) / (4 * 588));
    EXPECT_TRUE(run.out == pcm) << "decoded " << run.out.size() << " bytes of " << pcm.size();
}

}  // namespace
