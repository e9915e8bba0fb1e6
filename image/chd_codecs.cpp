// CHD's codecs over zlib (raw deflate), liblzma (raw LZMA1), libzstd and
// libFLAC, and its own Huffman codec of bytes. The CD codecs split each hunk into its sectors and
// its subcode, compressed apart; the FLAC ones are 16-bit stereo at 44100 Hz without a STREAMINFO
// block, which the decoder is given here.
#include "image/chd_codecs.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "image/basics.h"
#include "image/cd_sector.h"
#include "image/chd_huffman.h"

namespace {

constexpr std::size_t streaminfo_bytes = 42;

// The hunk that the FLAC decoder's callbacks read and write.
struct FlacRun {
    std::array<unsigned char, streaminfo_bytes> header{};
    const unsigned char* in = nullptr;
    std::size_t size = 0;
    std::size_t fed = 0;  // of the header, then of `in`
    unsigned char* out = nullptr;
    std::size_t samples = 0;  // stereo samples wanted
    std::size_t written = 0;
    bool big_endian = false;
    bool error = false;
};

}  // namespace

struct ChdDecoder {
    std::uint32_t hunk_bytes = 0;
    std::vector<unsigned char> scratch;  // a hunk's sectors, then its subcode
    z_stream inflater{};
    bool inflater_ready = false;
    lzma_stream lzma = LZMA_STREAM_INIT;
    ZSTD_DCtx* zstd = nullptr;
    FLAC__StreamDecoder* flac = nullptr;
    FlacRun flac_run;  // the callbacks' context, set hunk by hunk
    ChdHuffmanCode huffman;
};

void ChdDecoderDeleter::operator()(ChdDecoder* decoder) const {
    if (decoder->inflater_ready) {
        inflateEnd(&decoder->inflater);
    }
    lzma_end(&decoder->lzma);
    ZSTD_freeDCtx(decoder->zstd);
    if (decoder->flac != nullptr) {
        FLAC__stream_decoder_delete(decoder->flac);
    }
    delete decoder;
}

namespace {

// LZMA1 as the format's encoder leaves it: lc 3, lp 0, pb 2; the dictionary
// need not exceed the output.
bool lzma_options_of(std::uint32_t hunk_bytes, lzma_options_lzma& options) {
    if (lzma_lzma_preset(&options, 0)) {
        return false;
    }
    options.dict_size = std::max<std::uint32_t>(LZMA_DICT_SIZE_MIN, hunk_bytes);
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    return true;
}

// A raw LZMA1 decoder set up again for the next hunk: liblzma keeps its
// state and dictionary when the options are the same, so that only the first
// set-up allocates.
lzma_ret start_lzma(ChdDecoder& decoder) {
    lzma_options_lzma options{};
    if (!lzma_options_of(decoder.hunk_bytes, options)) {
        return LZMA_OPTIONS_ERROR;
    }
    const std::array<lzma_filter, 2> filters = {
        {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
    return lzma_raw_decoder(&decoder.lzma, filters.data());
}

FLAC__StreamDecoderInitStatus start_flac(ChdDecoder& decoder);

// A deflated stored block of one byte: inflating it makes zlib take its
// window, which it keeps from one inflateReset to the next.
constexpr std::array<unsigned char, 6> one_stored_byte{0x01, 0x01, 0x00, 0xfe, 0xff, 0x00};

}  // namespace

ChdDecoderPointer make_chd_decoder(std::uint32_t hunk_bytes) {
    ChdDecoderPointer decoder;
    try {
        decoder.reset(new ChdDecoder);
        decoder->hunk_bytes = hunk_bytes;
        decoder->scratch.resize(hunk_bytes);
        decoder->huffman.reserve(chd_huffman_max_bits);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    decoder->inflater_ready = inflateInit2(&decoder->inflater, -MAX_WBITS) == Z_OK;
    if (!decoder->inflater_ready) {
        return nullptr;
    }
    unsigned char byte = 0;
    z_stream& inflater = decoder->inflater;
    inflater.next_in = const_cast<unsigned char*>(one_stored_byte.data());
    inflater.avail_in = one_stored_byte.size();
    inflater.next_out = &byte;
    inflater.avail_out = 1;
    decoder->zstd = ZSTD_createDCtx();
    decoder->flac = FLAC__stream_decoder_new();
    if (inflate(&inflater, Z_FINISH) != Z_STREAM_END || start_lzma(*decoder) != LZMA_OK ||
        decoder->zstd == nullptr || decoder->flac == nullptr ||
        start_flac(*decoder) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        return nullptr;
    }
    return decoder;
}

std::size_t chd_decoder_bytes(std::uint32_t hunk_bytes) {
    // Scratch and the LZMA dictionary, each about a hunk, and the libraries'
    // own states (FLAC's for the largest block it may meet) and the Huffman
    // code's table.
    return 2 * std::size_t{hunk_bytes} + (2u << 20) + (128u << 10);
}

namespace {

constexpr std::size_t frame_bytes = chd_frame_bytes;
constexpr std::size_t sector_bytes = chd_sector_bytes;
constexpr std::size_t subcode_bytes = chd_subcode_bytes;

ChdDecoded decoded_if(bool whole) {
    return whole ? ChdDecoded::hunk : ChdDecoded::damaged;
}

ChdDecoded inflate_exactly(ChdDecoder& decoder, const unsigned char* in, std::size_t size,
                           unsigned char* out, std::size_t out_size) {
    z_stream& stream = decoder.inflater;
    if (inflateReset(&stream) != Z_OK || size > UINT32_MAX || out_size > UINT32_MAX) {
        return ChdDecoded::damaged;
    }
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(out_size);
    const int result = inflate(&stream, Z_FINISH);
    if (result == Z_MEM_ERROR) {
        return ChdDecoded::out_of_memory;
    }
    return decoded_if(result == Z_STREAM_END && stream.total_out == out_size);
}

// Raw LZMA1 with no header and no end marker.
ChdDecoded unlzma_exactly(ChdDecoder& decoder, const unsigned char* in, std::size_t size,
                          unsigned char* out, std::size_t out_size) {
    if (const lzma_ret started = start_lzma(decoder); started != LZMA_OK) {
        return started == LZMA_MEM_ERROR ? ChdDecoded::out_of_memory : ChdDecoded::damaged;
    }
    lzma_stream& stream = decoder.lzma;
    stream.next_in = in;
    stream.avail_in = size;
    stream.next_out = out;
    stream.avail_out = out_size;
    while (stream.avail_out > 0) {
        const std::size_t before = stream.avail_in + stream.avail_out;
        const lzma_ret result = lzma_code(&stream, stream.avail_in > 0 ? LZMA_RUN : LZMA_FINISH);
        if (result == LZMA_MEM_ERROR) {
            return ChdDecoded::out_of_memory;
        }
        if (result != LZMA_OK || stream.avail_in + stream.avail_out == before) {
            break;
        }
    }
    return decoded_if(stream.avail_out == 0);
}

ChdDecoded unzstd_exactly(ChdDecoder& decoder, const unsigned char* in, std::size_t size,
                          unsigned char* out, std::size_t out_size) {
    const std::size_t result = ZSTD_decompressDCtx(decoder.zstd, out, out_size, in, size);
    if (ZSTD_isError(result) != 0 && ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) {
        return ChdDecoded::out_of_memory;
    }
    return decoded_if(ZSTD_isError(result) == 0 && result == out_size);
}

// ---- FLAC ----

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                        std::size_t* bytes, void* context) {
    auto& run = *static_cast<FlacRun*>(context);
    std::size_t done = 0;
    while (done < *bytes && run.fed < streaminfo_bytes + run.size) {
        const bool in_header = run.fed < streaminfo_bytes;
        const unsigned char* from =
            in_header ? run.header.data() + run.fed : run.in + (run.fed - streaminfo_bytes);
        const std::size_t left =
            in_header ? streaminfo_bytes - run.fed : streaminfo_bytes + run.size - run.fed;
        const std::size_t count = std::min(*bytes - done, left);
        std::memcpy(buffer + done, from, count);
        done += count;
        run.fed += count;
    }
    *bytes = done;
    return done == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                     : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                        void* context) {
    *offset = static_cast<const FlacRun*>(context)->fed;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const channels[], void* context) {
    auto& run = *static_cast<FlacRun*>(context);
    // Any other shape would not fit the output as it is counted.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
        run.error = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const std::size_t count =
        std::min<std::size_t>(frame->header.blocksize, run.samples - run.written);
    unsigned char* out = run.out + run.written * 4;
    for (std::size_t i = 0; i < count; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const auto value = static_cast<std::uint16_t>(channels[channel][i]);
            const auto high = static_cast<unsigned char>(value >> 8);
            const auto low = static_cast<unsigned char>(value);
            *out++ = run.big_endian ? high : low;
            *out++ = run.big_endian ? low : high;
        }
    }
    run.written += count;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}

void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context) {
    static_cast<FlacRun*>(context)->error = true;
}

// The STREAMINFO the format leaves out: fixed blocks, 44100 Hz, 2 channels of
// 16 bits, length and MD5 unknown.
std::array<unsigned char, streaminfo_bytes> flac_streaminfo(std::uint32_t block_size) {
    std::array<unsigned char, streaminfo_bytes> header{'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22};
    for (const std::size_t at : {8, 10}) {
        header[at] = static_cast<unsigned char>(block_size >> 8);
        header[at + 1] = static_cast<unsigned char>(block_size);
    }
    constexpr std::uint32_t rate = 44100;
    header[18] = static_cast<unsigned char>(rate >> 12);
    header[19] = static_cast<unsigned char>(rate >> 4);
    header[20] = static_cast<unsigned char>((rate << 4) | (2 - 1) << 1);
    header[21] = 0xf0;  // 16 bits per sample, then the unknown length
    return header;
}

// The decoder on the callbacks, whose context is the decoder's own run.
FLAC__StreamDecoderInitStatus start_flac(ChdDecoder& decoder) {
    return FLAC__stream_decoder_init_stream(decoder.flac, flac_read, nullptr, flac_tell, nullptr,
                                            nullptr, flac_write, flac_metadata, flac_error,
                                            &decoder.flac_run);
}

// Decodes `out_size` bytes of stereo samples; `consumed` tells where the FLAC
// frames end in `in`. The decoder's state is checked after every step, so
// that a stream that ends or loses its sync early ends the decoding.
ChdDecoded unflac_exactly(ChdDecoder& decoder, const unsigned char* in, std::size_t size,
                          unsigned char* out, std::size_t out_size, std::uint32_t block_size,
                          bool big_endian, std::size_t& consumed) {
    FlacRun& run = decoder.flac_run;
    run = FlacRun{flac_streaminfo(block_size), in, size, 0, out, out_size / 4, 0, big_endian};
    FLAC__StreamDecoder* flac = decoder.flac;
    // Reset, libFLAC keeps its buffers from hunk to hunk. A decoder that
    // cannot be reset (left in a memory error) starts again.
    if (!FLAC__stream_decoder_reset(flac)) {
        // Back to uninitialised first: a decoder left in its memory error
        // refuses to start.
        FLAC__stream_decoder_finish(flac);
        const FLAC__StreamDecoderInitStatus started = start_flac(decoder);
        if (started != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            FLAC__stream_decoder_finish(flac);
            return started == FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR
                       ? ChdDecoded::out_of_memory
                       : ChdDecoded::damaged;
        }
    }
    bool ok = true;
    // Every step reads a block or at least a byte; more steps than bytes
    // means the decoder is stuck.
    for (std::size_t steps = 0; run.written < run.samples; ++steps) {
        if (steps > size + 4 || !FLAC__stream_decoder_process_single(flac) || run.error) {
            ok = false;
            break;
        }
        if (run.written == run.samples) {
            break;
        }
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(flac);
        if (state != FLAC__STREAM_DECODER_SEARCH_FOR_METADATA &&
            state != FLAC__STREAM_DECODER_READ_METADATA &&
            state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC &&
            state != FLAC__STREAM_DECODER_READ_FRAME) {
            ok = false;
            break;
        }
    }
    const bool out_of_memory =
        FLAC__stream_decoder_get_state(flac) == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR;
    FLAC__uint64 position = 0;
    if (ok && (!FLAC__stream_decoder_get_decode_position(flac, &position) ||
               position < streaminfo_bytes || position - streaminfo_bytes > size)) {
        ok = false;
    }
    consumed = ok ? static_cast<std::size_t>(position - streaminfo_bytes) : 0;
    if (out_of_memory) {
        return ChdDecoded::out_of_memory;
    }
    return decoded_if(ok && run.written == run.samples && out_size % 4 == 0);
}

// Block sizes as the encoder chose them: a quarter of the bytes, halved down
// to the limit.
std::uint32_t flac_block_size(std::size_t bytes, std::uint32_t limit) {
    auto size = static_cast<std::uint32_t>(bytes / 4);
    while (size > limit) {
        size /= 2;
    }
    return size;
}

// A plain FLAC hunk opens with 'L' or 'B', the byte order of its samples.
ChdDecoded decode_flac_hunk(ChdDecoder& decoder, const unsigned char* in, std::size_t size,
                            unsigned char* out) {
    if (size < 1 || (in[0] != 'L' && in[0] != 'B')) {
        return ChdDecoded::damaged;
    }
    std::size_t consumed = 0;
    return unflac_exactly(decoder, in + 1, size - 1, out, decoder.hunk_bytes,
                          flac_block_size(decoder.hunk_bytes, 2048), in[0] == 'B', consumed);
}

// The general-purpose codecs, of a whole hunk or of a part of one.
ChdDecoded decode_part(ChdDecoder& decoder, ChdCodec codec, const unsigned char* in,
                       std::size_t size, unsigned char* out, std::size_t out_size) {
    switch (codec) {
        case ChdCodec::zlib:
            return inflate_exactly(decoder, in, size, out, out_size);
        case ChdCodec::lzma:
            return unlzma_exactly(decoder, in, size, out, out_size);
        case ChdCodec::zstd:
            return unzstd_exactly(decoder, in, size, out, out_size);
        default:
            return ChdDecoded::damaged;
    }
}

// The frames of a hunk from its sectors and its subcode, apart in scratch.
void interleave_frames(const ChdDecoder& decoder, const unsigned char* sync_bitmap,
                       unsigned char* out) {
    const std::size_t frames = decoder.hunk_bytes / frame_bytes;
    const unsigned char* sectors = decoder.scratch.data();
    const unsigned char* subcode = sectors + frames * sector_bytes;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        unsigned char* at = out + frame * frame_bytes;
        std::memcpy(at, sectors + frame * sector_bytes, sector_bytes);
        std::memcpy(at + sector_bytes, subcode + frame * subcode_bytes, subcode_bytes);
        if (sync_bitmap != nullptr && (sync_bitmap[frame / 8] >> (frame % 8) & 1) != 0) {
            std::memcpy(at, cd_sync_pattern.data(), cd_sync_pattern.size());
            encode_sector_parity(at);
        }
    }
}

// cdzl, cdlz, cdzs: a bitmap of the frames whose sync and parity were left
// out, the length of the sectors' part (3 bytes in hunks of 64 KiB or more),
// the sectors, then the subcode.
ChdDecoded decode_cd_hunk(ChdDecoder& decoder, ChdCodec sectors_part, ChdCodec subcode_part,
                          const unsigned char* in, std::size_t size, unsigned char* out) {
    const std::size_t frames = decoder.hunk_bytes / frame_bytes;
    const std::size_t bitmap_bytes = (frames + 7) / 8;
    const std::size_t length_bytes = decoder.hunk_bytes < 65536 ? 2 : 3;
    const std::size_t header_bytes = bitmap_bytes + length_bytes;
    if (size < header_bytes) {
        return ChdDecoded::damaged;
    }
    const auto sectors_size = static_cast<std::size_t>(big_endian(in + bitmap_bytes, length_bytes));
    if (sectors_size > size - header_bytes) {
        return ChdDecoded::damaged;
    }
    unsigned char* sectors = decoder.scratch.data();
    unsigned char* subcode = sectors + frames * sector_bytes;
    const unsigned char* subcode_in = in + header_bytes + sectors_size;
    ChdDecoded decoded = decode_part(decoder, sectors_part, in + header_bytes, sectors_size,
                                     sectors, frames * sector_bytes);
    if (decoded == ChdDecoded::hunk) {
        decoded = decode_part(decoder, subcode_part, subcode_in, size - header_bytes - sectors_size,
                              subcode, frames * subcode_bytes);
    }
    if (decoded == ChdDecoded::hunk) {
        interleave_frames(decoder, in, out);
    }
    return decoded;
}

// cdfl: the sectors as FLAC frames of big-endian samples, then the subcode
// deflated from where the FLAC frames end.
ChdDecoded decode_cdfl_hunk(ChdDecoder& decoder, const unsigned char* in, std::size_t size,
                            unsigned char* out) {
    const std::size_t frames = decoder.hunk_bytes / frame_bytes;
    unsigned char* sectors = decoder.scratch.data();
    unsigned char* subcode = sectors + frames * sector_bytes;
    std::size_t consumed = 0;
    ChdDecoded decoded =
        unflac_exactly(decoder, in, size, sectors, frames * sector_bytes,
                       flac_block_size(frames * sector_bytes, sector_bytes), true, consumed);
    if (decoded == ChdDecoded::hunk) {
        decoded = inflate_exactly(decoder, in + consumed, size - consumed, subcode,
                                  frames * subcode_bytes);
    }
    if (decoded == ChdDecoded::hunk) {
        interleave_frames(decoder, nullptr, out);
    }
    return decoded;
}

}  // namespace

ChdDecoded decode_chd_hunk(ChdDecoder& decoder, ChdCodec codec, const unsigned char* in,
                           std::size_t size, unsigned char* out) {
    const std::size_t hunk = decoder.hunk_bytes;
    switch (codec) {
        case ChdCodec::zlib:
        case ChdCodec::lzma:
        case ChdCodec::zstd:
            return decode_part(decoder, codec, in, size, out, hunk);
        case ChdCodec::huff:
            return decoded_if(decode_chd_huffman(in, size, out, hunk, decoder.huffman));
        case ChdCodec::flac:
            return decode_flac_hunk(decoder, in, size, out);
        case ChdCodec::cdzl:
            return decode_cd_hunk(decoder, ChdCodec::zlib, ChdCodec::zlib, in, size, out);
        case ChdCodec::cdlz:
            return decode_cd_hunk(decoder, ChdCodec::lzma, ChdCodec::zlib, in, size, out);
        case ChdCodec::cdzs:
            return decode_cd_hunk(decoder, ChdCodec::zstd, ChdCodec::zstd, in, size, out);
        case ChdCodec::cdfl:
            return decode_cdfl_hunk(decoder, in, size, out);
        case ChdCodec::none:
            break;
    }
    return ChdDecoded::damaged;
}
