// The descriptor files of other ripping programs, written by the tests from
// their published layouts: CloneCD's .ccd text, Alcohol's .mds and Nero's
// .nrg, each around or beside a raw data track that the raw-sector writer
// made.
#pragma once

#include <cstdint>
#include <string>

namespace test {

// The .ccd of a single data track of `sectors` sectors in mode 1 or 2, in
// the .img beside it (2352-byte sectors; the subchannel in the .sub).
std::string clonecd_descriptor(int mode, std::uint32_t sectors);

// The .mds of a single data track: the track block's mode byte (0xAA mode 1,
// 0xEC mode 2 form 1), sector size (2048, 2352 or 2448 with the subchannel
// interleaved), and its offset in the data file that its footer names,
// "*.mdf" (the .mdf of its own name) or a name of its own, in the bytes given
// or, where `utf16`, in UTF-16 from the UTF-8 given.
std::string alcohol_descriptor(unsigned char mode, std::uint16_t sector_size, std::uint64_t offset,
                               std::uint32_t sectors, const std::string& data_file = "*.mdf",
                               bool utf16 = false);

// How a Nero image tells where its track is.
enum class NeroChunks {
    dao_v2,  // DAOX in a NER5 footer
    dao_v1,  // DAOI in a NERO footer
    tao_v2,  // ETN2 in a NER5 footer
    none,    // only the footer and END!
};
// A disc-at-once Nero image: 150 sectors of pregap, the track, its chunks
// and the footer.
std::string nero_image(const std::string& track, std::uint16_t sector_size, NeroChunks chunks);

}  // namespace test
