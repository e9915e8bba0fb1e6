// The hunk codecs of CHD: one decoder per worker thread, holding the codec
// libraries' states and scratch memory of a few hunks, reused hunk after hunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/chd_format.h"

struct ChdDecoder;
struct ChdDecoderDeleter {
    void operator()(ChdDecoder* decoder) const;
};
using ChdDecoderPointer = std::unique_ptr<ChdDecoder, ChdDecoderDeleter>;

// Every state and buffer a hunk's decoding needs, taken now, so that
// decoding allocates nothing where the libraries allow it; null when the
// memory for them cannot be had.
ChdDecoderPointer make_chd_decoder(std::uint32_t hunk_bytes);

// The memory one decoder may hold at most, for the reader's budget.
std::size_t chd_decoder_bytes(std::uint32_t hunk_bytes);

// What decoding a hunk gave: the hunk; data that is damaged or decodes to
// more or fewer bytes; or a library that found no memory for its state.
enum class ChdDecoded { hunk, damaged, out_of_memory };

// Decodes `size` bytes of `codec` into the decoder's hunk_bytes at `out`. CD
// sectors whose sync and parity were left out get them back.
ChdDecoded decode_chd_hunk(ChdDecoder& decoder, ChdCodec codec, const unsigned char* in,
                           std::size_t size, unsigned char* out);
