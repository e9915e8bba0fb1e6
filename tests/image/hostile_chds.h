// Hostile CHDs that the test writer makes of the fixture ISO (its raw track in
// hunks of 4 frames), each at one bound of the reader: copies that loop, point
// forward or far, or chain through every hunk; lengths as long as the map's
// bits hold; deflate and LZMA streams that would expand far past their hunk;
// a zstd frame that asks for a 2 GiB window; FLAC of block sizes, channel
// counts and depths that no CD has; a metadata chain longer than any CD's.
// The damage tests take them by name, of the fixture ISO; make_hostile_chds
// writes them all, of an ISO given, as fuzz seeds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/image/image_fixture.h"

namespace image_test {

struct HostileChd {
    std::string name;
    std::function<Bytes(const Bytes& frames)> make;  // of 2448-byte frames
};
const std::vector<HostileChd>& hostile_chds();
// The one named, of the fixture ISO.
Bytes hostile_chd(const std::string& name);

// The fixture ISO as a raw track of 2448-byte frames, and its hunks of 4
// frames.
const Bytes& hostile_chd_frames();
std::uint32_t hostile_chd_hunk_count();

}  // namespace image_test
