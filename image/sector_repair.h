// A raw CD data sector checked as a drive checks it before it hands the
// sector over: its EDC first, and where that fails, its P and Q parity
// (ECMA-130's RSPC) decoded until the EDC holds again or nothing more can be
// done. A sector is never passed off as read unless its EDC holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

constexpr std::size_t raw_sector_size = 2352;

// What the track says its sectors are.
enum class TrackMode { mode1, mode2 };

enum class SectorState {
    intact,       // its EDC holds, or it carries none (a form 2 sector without one)
    mended,       // its EDC failed and holds again after P and Q put it right
    unmendable,   // its EDC fails and P and Q cannot put it right
    placeholder,  // a dumper's mark for a sector it could not read: user data all 0x55
    // Beyond mending, and without the sync that opens every data sector: no
    // sector of this layout at all, as where an image holds other data.
    not_a_sector,
};

// The bytes before a sector's parity, which its EDC covers in Mode 1 and in
// form 1: whether the EDC holds, from them alone; none for a form 2 sector,
// whose EDC lies at its end.
constexpr std::size_t bytes_before_parity = 2076;
std::optional<bool> edc_holds_before_parity(const unsigned char* sector, TrackMode mode);

// Checks the 2352 bytes of `sector`, mending them in place where they can be
// mended; left as they were otherwise. `address` is the sector's logical
// address where the track's position gives it (for a Mode 1 header that
// mending puts back); none where it is not known.
SectorState check_sector(unsigned char* sector, TrackMode mode,
                         std::optional<std::uint32_t> address);
