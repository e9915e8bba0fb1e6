// CHD files for the CHD reader's tests: those `chdman createcd` makes of the
// raw image writer's BIN/CUEs, and those of a small writer of this test suite
// for the zstd codecs that Debian's chdman does not write, and for damage that
// keeps the map's CRC right.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/image/image_fixture.h"

namespace image_test {

// A track of a BIN/CUE for chdman: its mode as the sheet writes it and its
// sectors, the pregap included.
struct CueTrack {
    std::string mode;  // "MODE1/2352", "AUDIO", ...
    Bytes sectors;
    std::uint32_t pregap_sectors;  // before INDEX 01, stored in the file
};
// `chdman createcd` over a sheet of the tracks, each in a file of its own,
// with its further options ("-c cdfl -hs 4896"), and as a child of `parent`
// where one is given. Throws ChdmanAborted where chdman itself aborts, and
// std::runtime_error where it fails otherwise.
Bytes chdman_createcd(const std::vector<CueTrack>& tracks, const std::string& options,
                      const Bytes* parent = nullptr);
// The CHD that `chdman createdvd` makes of an ISO, with the codecs named
// ("lzma,zlib,huff,flac", its own), made as Debian's chdman, which has no
// createdvd, can: a raw CHD of 2048-byte units in hunks of 4096 bytes, its
// DVD entry, then a copy in those codecs.
Bytes chdman_createdvd(const Bytes& iso, const std::string& codecs);
// What `chdman info -v` says of a CHD: among it, how many hunks each codec
// compressed.
std::string chdman_info(const Bytes& chd);
// chdman ended on SIGABRT: its own fault, not the reader's (chdman 0.251
// aborts with glibc's "corrupted size vs. prev_size" on -hs 1047744 for some
// input paths, such as a TMPDIR other than /tmp), so a case may skip.
struct ChdmanAborted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the test writer writes: one track of the given type (MODE1_RAW or
// MODE1 in CHCD) whose frames are `frames` (2448 bytes each) and a
// compressed map of one code where every type is 4 bits long.
enum class TestCodec { zstd, cdzs };
enum class TestMetadata { cht2, chtr, chcd };
struct TestHunk {
    // Damage to a hunk that keeps the map's CRC right.
    enum class Kind {
        normal,
        copy,
        wrong_crc,
        past_end,
        longer_than_a_hunk,
        short_output,
        long_output,
        length_all_ones,  // the longest length the map's bits hold
        given             // the CHD's given bytes, in its second codec
    };
    Kind kind = Kind::normal;
    std::uint32_t copy_of = 0;  // for a copy
};
struct TestChd {
    TestCodec codec;
    std::string track_type;  // "MODE1_RAW"
    Bytes frames;
    std::uint32_t hunk_frames;
    std::map<std::uint32_t, TestHunk> hunks;  // by hunk; the others normal
    TestMetadata metadata = TestMetadata::cht2;
    std::uint32_t second_codec = 0;  // the tag of the given hunks' codec
    Bytes given{};                   // the bytes of each given hunk
    unsigned length_bits = 24;       // of each hunk's length in the map
    // Entries of a tag of no CD chained before the track's.
    std::uint32_t foreign_metadata = 0;
};
Bytes write_test_chd(const TestChd& chd);

// A CHD's data track as the ISO it was made of: its sectors in one read and
// in steps that cross sectors and hunks, then `files` through the ISO 9660
// reader.
void expect_disc_of(const ImageReader& sectors, const Bytes& iso,
                    const std::vector<FixtureFile>& files);

// 2448-byte frames of 2352-byte sectors and zero subcode.
Bytes frames_of_sectors(const Bytes& sectors);

// Big-endian numbers in a CHD.
std::uint64_t be_at(const Bytes& bytes, std::size_t offset, int count);
void put_be_at(Bytes& bytes, std::size_t offset, std::uint64_t value, int count);

}  // namespace image_test
