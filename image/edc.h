// The EDC of a raw CD data sector (ECMA-130): a 32-bit CRC over
// x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, the bits of each byte taken
// least significant first, from 0 and with no final inversion, stored least
// significant byte first after the bytes it covers.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues `crc` over the bytes; cd_edc(bytes, size) is the EDC of the bytes.
std::uint32_t cd_edc(const unsigned char* bytes, std::size_t size, std::uint32_t crc = 0);

// The same a byte at a time, with no table beyond the first: what the fast
// form is checked against.
std::uint32_t cd_edc_bytewise(const unsigned char* bytes, std::size_t size, std::uint32_t crc = 0);
