// An ECM encoder for the tests, written from the format's description: every
// 2352 bytes that are a whole Mode 1, form 1 or form 2 sector (its EDC and
// parity as the standard computes them) are stored without what can be
// computed again, everything else as literal bytes.
#pragma once

#include <cstdint>

#include "tests/image/image_fixture.h"

namespace image_test {

// The header of a record of `count` units of `type` (0 literal, 1 Mode 1,
// 2 form 1, 3 form 2).
Bytes ecm_record_header(unsigned type, std::uint64_t count);
// The end marker.
Bytes ecm_end_marker();

Bytes encode_ecm(const Bytes& image);

}  // namespace image_test
