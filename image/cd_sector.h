// What every raw CD data sector holds whatever its mode (ECMA-130): the sync
// pattern that opens it and the P and Q parity of its RSPC, shared by the
// readers of raw images and by the writer of the test images.
#pragma once

#include <array>

inline constexpr std::array<unsigned char, 12> cd_sync_pattern = {
    0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};

// Writes the P and Q parity (bytes 2076 to 2351) of a 2352-byte sector whose
// sync, header, data and EDC are in place; in mode 2 the header counts as zero.
void encode_sector_parity(unsigned char* sector);
