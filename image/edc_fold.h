// The EDC of long runs by carry-less multiplication, where the processor has
// it: folds 64 bytes a step and reduces by Barrett's method. Picked at run
// time; image/edc.cpp falls back to its tables elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether this processor can fold.
bool edc_can_fold();
// Continues `crc` over `size` bytes, a multiple of 16 and at least 64.
std::uint32_t edc_fold(const unsigned char* bytes, std::size_t size, std::uint32_t crc);
