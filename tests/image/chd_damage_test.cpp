// Damaged and unusable CHDs: each is refused when it is opened with the
// problem it shows, or opens and fails the read of the hunk that is damaged,
// naming that hunk. None may crash, hang or read out of bounds (the sanitizer
// build and the fuzzer watch the last). The damage is made here, byte by
// byte; chdman never judges a damaged file.
#include <gtest/gtest.h>

#include <functional>

#include "image/chd.h"
#include "tests/image/chd_fixture.h"
#include "tests/image/hostile_chds.h"

namespace {

using namespace image_test;

const RawFormat mode1{DataMode::mode1, false};

// A CHD of the fixture ISO as MODE1/2352 with createcd's codecs, and its
// places.
const Bytes& chdman_chd(const std::string& options) {
    static std::map<std::string, Bytes> made;
    auto known = made.find(options);
    if (known == made.end()) {
        known = made.emplace(options,
                             chdman_createcd(
                                 {{"MODE1/2352", raw_track(fixture_iso("--norock"), mode1), 0}},
                                 options))
                    .first;
    }
    return known->second;
}
std::size_t map_offset(const Bytes& chd) {
    return static_cast<std::size_t>(be_at(chd, 40, 8));
}
std::size_t metadata_offset(const Bytes& chd) {
    return static_cast<std::size_t>(be_at(chd, 48, 8));
}
std::size_t first_hunk_offset(const Bytes& chd) {
    return static_cast<std::size_t>(be_at(chd, map_offset(chd) + 4, 6));
}

Bytes patched(const std::string& options, const std::function<void(Bytes&)>& patch) {
    Bytes chd = chdman_chd(options);
    patch(chd);
    return chd;
}

struct Damage {
    std::string name;
    std::function<Bytes()> make;
    ChdProblem problem;    // at open
    ImageFaultKind fault;  // of the read of the whole track, when it opens
    std::int64_t hunk;     // the hunk the fault names; -1 for any
};

const std::vector<Damage> damages = {
    {"not_a_chd", [] { return bytes_of("MComprHX and more bytes than a tag"); },
     ChdProblem::not_chd, ImageFaultKind::none, 0},
    {"header_only", [] { return Bytes(chdman_chd("").begin(), chdman_chd("").begin() + 124); },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"truncated_in_half",
     [] {
         return Bytes(chdman_chd("").begin(), chdman_chd("").begin() + chdman_chd("").size() / 2);
     },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"truncated_by_one_byte",
     [] { return Bytes(chdman_chd("").begin(), chdman_chd("").end() - 1); }, ChdProblem::damaged,
     ImageFaultKind::none, 0},
    {"version_4", [] { return patched("", [](Bytes& b) { put_be_at(b, 12, 4, 4); }); },
     ChdProblem::old_version, ImageFaultKind::none, 0},
    {"version_3", [] { return patched("", [](Bytes& b) { put_be_at(b, 12, 3, 4); }); },
     ChdProblem::old_version, ImageFaultKind::none, 0},
    {"version_6", [] { return patched("", [](Bytes& b) { put_be_at(b, 12, 6, 4); }); },
     ChdProblem::newer_version, ImageFaultKind::none, 0},
    // A parent that no host gives.
    {"has_parent", [] { return patched("", [](Bytes& b) { b.at(104 + 7) = 0x42; }); },
     ChdProblem::parent_missing, ImageFaultKind::none, 0},
    // "avhu", the codec of a laserdisc's frames.
    {"unknown_codec", [] { return patched("", [](Bytes& b) { put_be_at(b, 20, 0x61766875, 4); }); },
     ChdProblem::unknown_codec, ImageFaultKind::none, 0},
    {"hard_disk_units", [] { return patched("", [](Bytes& b) { put_be_at(b, 60, 512, 4); }); },
     ChdProblem::not_cd, ImageFaultKind::none, 0},
    {"no_metadata", [] { return patched("", [](Bytes& b) { put_be_at(b, 48, 0, 8); }); },
     ChdProblem::not_cd, ImageFaultKind::none, 0},
    {"map_offset_zero", [] { return patched("", [](Bytes& b) { put_be_at(b, 40, 0, 8); }); },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"map_offset_past_the_end",
     [] { return patched("", [](Bytes& b) { put_be_at(b, 40, b.size() + 1000, 8); }); },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"logical_size_2_to_48",
     [] { return patched("", [](Bytes& b) { put_be_at(b, 32, std::uint64_t{1} << 48, 8); }); },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"hunk_of_no_bytes", [] { return patched("", [](Bytes& b) { put_be_at(b, 56, 0, 4); }); },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"hunk_not_whole_frames",
     [] { return patched("", [](Bytes& b) { put_be_at(b, 56, 19583, 4); }); }, ChdProblem::damaged,
     ImageFaultKind::none, 0},
    {"wrong_map_crc",
     [] { return patched("", [](Bytes& b) { b.at(map_offset(b) + 10) ^= 0x01; }); },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"map_longer_than_the_file",
     [] { return patched("", [](Bytes& b) { put_be_at(b, map_offset(b), 0xffffff, 4); }); },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    // The code lengths' run of 15 + 3 lengths of 4 runs past the 16 symbols.
    {"huffman_table_overrun",
     [] {
         return patched("", [](Bytes& b) {
             const std::size_t at = map_offset(b) + 16;
             b.at(at) = 0x14;
             b.at(at + 1) = static_cast<unsigned char>(0xf0 | (b.at(at + 1) & 0x0f));
         });
     },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"metadata_loops",
     [] {
         return patched(
             "", [](Bytes& b) { put_be_at(b, metadata_offset(b) + 8, metadata_offset(b), 8); });
     },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"metadata_past_the_end",
     [] { return patched("", [](Bytes& b) { put_be_at(b, 48, b.size() - 4, 8); }); },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"track_longer_than_the_disc",
     [] {
         return patched("", [](Bytes& b) {
             const std::size_t at = metadata_offset(b) + 16;
             const std::string frames = "FRAMES:";
             const auto found = std::search(b.begin() + at, b.end(), frames.begin(), frames.end());
             *(found + 7) = '9';
         });
     },
     ChdProblem::damaged, ImageFaultKind::none, 0},
    {"only_audio",
     [] {
         return patched("", [](Bytes& b) {
             const std::string type = "TYPE:MODE1_RAW";
             const auto found = std::search(b.begin(), b.end(), type.begin(), type.end());
             const std::string audio = "TYPE:AUDIO    ";
             std::copy(audio.begin(), audio.end(), found);
         });
     },
     ChdProblem::no_data_track, ImageFaultKind::none, 0},
    {"metadata_long_chain", [] { return hostile_chd("metadata_long_chain"); }, ChdProblem::damaged,
     ImageFaultKind::none, 0},
    // Damage inside hunks: the file opens, the read of the hunk fails.
    {"hunk_crc", [] { return hostile_chd("hunk_crc"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_bad_crc, 2},
    {"copy_of_itself", [] { return hostile_chd("copy_of_itself"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_bad_reference, 3},
    {"copy_of_a_later_hunk", [] { return hostile_chd("copy_of_a_later_hunk"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_bad_reference, 3},
    {"copy_of_a_far_hunk", [] { return hostile_chd("copy_of_a_far_hunk"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_bad_reference, 3},
    {"copy_of_a_bad_copy", [] { return hostile_chd("copy_of_a_bad_copy"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_bad_reference, 3},
    {"copy_loop", [] { return hostile_chd("copy_loop"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_bad_reference, 3},
    {"length_past_the_file", [] { return hostile_chd("length_past_the_file"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_past_end, hostile_chd_hunk_count() - 1},
    {"length_longer_than_a_hunk", [] { return hostile_chd("length_longer_than_a_hunk"); },
     ChdProblem::none, ImageFaultKind::chd_hunk_too_long, 2},
    {"length_0xffffffff", [] { return hostile_chd("length_0xffffffff"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_too_long, hostile_chd_hunk_count() - 1},
    {"codec_output_short", [] { return hostile_chd("codec_output_short"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_undecodable, 1},
    {"codec_output_long", [] { return hostile_chd("codec_output_long"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_undecodable, 1},
    {"cd_output_short", [] { return hostile_chd("cd_output_short"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_undecodable, 1},
    // Streams that would expand far past their hunk stop at its end: deflate
    // then lacks its end, LZMA (which has none) gives zeros that its CRC
    // refuses.
    {"deflate_past_the_hunk", [] { return hostile_chd("deflate_past_the_hunk"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_undecodable, 1},
    {"lzma_past_the_hunk", [] { return hostile_chd("lzma_past_the_hunk"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_bad_crc, 1},
    // FLAC of another shape than a CD's 16-bit stereo. libFLAC, told of the
    // encoder's blocks, mistakes frames of 17 samples for others: the hunk's
    // CRC refuses what comes out, never more than the hunk.
    {"flac_blocks_of_17", [] { return hostile_chd("flac_blocks_of_17"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_bad_crc, 1},
    {"flac_mono", [] { return hostile_chd("flac_mono"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_undecodable, 1},
    {"flac_three_channels", [] { return hostile_chd("flac_three_channels"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_undecodable, 1},
    {"flac_8_bits", [] { return hostile_chd("flac_8_bits"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_undecodable, 1},
    {"flac_24_bits", [] { return hostile_chd("flac_24_bits"); }, ChdProblem::none,
     ImageFaultKind::chd_hunk_undecodable, 1},
    // Flipped bytes in the first hunk's data, whatever its codec made of them.
    {"flac_data_flipped",
     [] { return patched("-c cdfl", [](Bytes& b) { b.at(first_hunk_offset(b) + 40) ^= 0x10; }); },
     ChdProblem::none, ImageFaultKind::none, 0},
    {"lzma_data_flipped",
     [] { return patched("-c cdlz", [](Bytes& b) { b.at(first_hunk_offset(b) + 40) ^= 0x10; }); },
     ChdProblem::none, ImageFaultKind::none, 0},
    // The code at the start of a DVD's first hunk in huff, of bytes of seven
    // values whose hunks differ from the next.
    {"huff_code_flipped",
     [] {
         Bytes sectors(16 * 2048);
         for (std::size_t i = 0; i < sectors.size(); ++i) {
             sectors[i] = static_cast<unsigned char>(i * i % 7);
         }
         Bytes chd = chdman_createdvd(sectors, "huff");
         chd.at(first_hunk_offset(chd)) ^= 0xE0;
         return chd;
     },
     ChdProblem::none, ImageFaultKind::none, 0},
    {"deflate_data_flipped",
     [] { return patched("-c cdzl", [](Bytes& b) { b.at(first_hunk_offset(b) + 40) ^= 0x10; }); },
     ChdProblem::none, ImageFaultKind::none, 0},
};

class ChdDamage : public testing::TestWithParam<Damage> {};

TEST_P(ChdDamage, IsRefusedOrFailsTheDamagedHunk) {
    const Damage& damage = GetParam();
    MemoryFile file{damage.make()};
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, damage.problem);
    if (damage.problem != ChdProblem::none) {
        EXPECT_FALSE(opened.disc);
        return;
    }
    const ImageReader sectors = chd_data_track(*opened.disc);
    Bytes bytes(sectors.size);
    const ImageRead read = sectors.read_at(sectors.context, 0, bytes.data(), bytes.size());
    ASSERT_TRUE(read.failed);
    const ImageFault fault = read.fault;
    const ChdLayout layout = chd_layout(*opened.disc);
    const std::uint32_t frames_per_hunk = layout.hunk_bytes / layout.unit_bytes;
    // The bytes before the failing hunk came out; the fault names its frame.
    EXPECT_EQ(read.bytes, (fault.frame - layout.data_track_frame) * 2048);
    EXPECT_EQ(fault.frame / frames_per_hunk, fault.hunk);
    if (damage.fault == ImageFaultKind::none) {
        EXPECT_TRUE(fault.kind == ImageFaultKind::chd_hunk_undecodable ||
                    fault.kind == ImageFaultKind::chd_hunk_bad_crc)
            << static_cast<int>(fault.kind);
    } else {
        EXPECT_EQ(fault.kind, damage.fault);
    }
    if (damage.hunk >= 0) {
        EXPECT_EQ(fault.hunk, damage.hunk);
    }
    // The other hunks still read: the first sector of the next hunk.
    const std::uint64_t next = (std::uint64_t{fault.hunk} + 1) * frames_per_hunk;
    if (next < layout.data_track_frame + layout.sector_count &&
        damage.name != "copy_of_a_bad_copy" && damage.name != "copy_loop") {
        const ImageRead after = sectors.read_at(
            sectors.context, (next - layout.data_track_frame) * 2048, bytes.data(), 2048);
        EXPECT_FALSE(after.failed);
        EXPECT_EQ(after.bytes, 2048u);
    }
}

INSTANTIATE_TEST_SUITE_P(Damaged, ChdDamage, testing::ValuesIn(damages), row_name<Damage>);

// Hostile files that are whole: a zstd frame that asks for a 2 GiB window
// decodes in the hunk's own buffer, with no window of its own; a chain of
// copies through every hunk, each resolved as it is read from the map, reads
// as its first hunk, each time.
TEST(ChdHostileButWhole, ZstdFrameOfAHugeWindowDecodesInItsHunk) {
    MemoryFile file{hostile_chd("zstd_window_of_2_gib")};
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    expect_disc_of(chd_data_track(*opened.disc), fixture_iso("--norock"), {});
}

TEST(ChdHostileButWhole, ACopyChainThroughEveryHunkReadsAsTheFirst) {
    MemoryFile file{hostile_chd("copy_chain")};
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    const ImageReader sectors = chd_data_track(*opened.disc);
    const Bytes& iso = fixture_iso("--norock");
    const Bytes first(iso.begin(), iso.begin() + 4 * 2048);
    for (std::uint32_t hunk = 0; hunk + 1 < hostile_chd_hunk_count(); ++hunk) {
        SCOPED_TRACE(hunk);
        Bytes bytes(first.size());
        const ImageRead read = sectors.read_at(sectors.context, std::uint64_t{hunk} * first.size(),
                                               bytes.data(), bytes.size());
        ASSERT_FALSE(read.failed);
        EXPECT_TRUE(bytes == first);
    }
}

// The host's read error inside a hunk's bytes fails that hunk's read alone.
TEST(ChdHostErrors, AReadErrorInAHunkFailsThatHunk) {
    MemoryFile file{write_test_chd({TestCodec::cdzs, "MODE1_RAW", hostile_chd_frames(), 4, {}})};
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    // Hunk 0 starts at the map's first offset; hunk 1 after it.
    const std::size_t map = map_offset(file.bytes);
    file.fail_at = first_hunk_offset(file.bytes) + 3;
    ASSERT_LT(file.fail_at, map);
    const ImageReader sectors = chd_data_track(*opened.disc);
    Bytes bytes(2048);
    const ImageRead read = sectors.read_at(sectors.context, 0, bytes.data(), bytes.size());
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.bytes, 0u);
    EXPECT_EQ(read.fault.kind, ImageFaultKind::chd_hunk_unreadable);
    EXPECT_EQ(read.fault.error, file.error);
    EXPECT_EQ(read.fault.hunk, 0u);
}

}  // namespace
