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

// Null when the libraries' states cannot be had.
ChdDecoderPointer make_chd_decoder(std::uint32_t hunk_bytes);

// The memory one decoder may hold at most, for the reader's budget.
std::size_t chd_decoder_bytes(std::uint32_t hunk_bytes);

// Decodes `size` bytes of `codec` into the decoder's hunk_bytes at `out`:
// false when the data is damaged or decodes to more or fewer bytes. CD
// sectors whose sync and parity were left out get them back.
bool decode_chd_hunk(ChdDecoder& decoder, ChdCodec codec, const unsigned char* in, std::size_t size,
                     unsigned char* out);
