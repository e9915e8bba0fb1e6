// Damaged and unusable CHDs: each is refused when it is opened with the
// problem it shows, or opens and fails the read of the hunk that is damaged,
// naming that hunk. None may crash, hang or read out of bounds (the sanitizer
// build and the fuzzer watch the last). The damage is made here, byte by
// byte; chdman never judges a damaged file.
#include <gtest/gtest.h>

#include <functional>

#include "image/chd.h"
#include "tests/image/chd_fixture.h"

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

// A test writer's CHD of the fixture ISO in hunks of 4 frames, with damage.
Bytes written(TestCodec codec, std::map<std::uint32_t, TestHunk> hunks) {
    const Bytes raw = raw_track(fixture_iso("--norock"), mode1);
    return write_test_chd({codec, "MODE1_RAW", frames_of_sectors(raw), 4, std::move(hunks)});
}
std::uint32_t written_hunk_count() {
    return static_cast<std::uint32_t>((fixture_iso("--norock").size() / 2048 + 3) / 4);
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
    // Damage inside hunks: the file opens, the read of the hunk fails.
    {"hunk_crc",
     [] {
         return written(TestCodec::cdzs, {{2, {TestHunk::Kind::wrong_crc}}});
     },
     ChdProblem::none, ImageFaultKind::chd_hunk_bad_crc, 2},
    {"copy_of_itself",
     [] {
         return written(TestCodec::cdzs, {{3, {TestHunk::Kind::copy, 3}}});
     },
     ChdProblem::none, ImageFaultKind::chd_hunk_bad_reference, 3},
    {"copy_of_a_later_hunk",
     [] {
         return written(TestCodec::cdzs, {{3, {TestHunk::Kind::copy, 9}}});
     },
     ChdProblem::none, ImageFaultKind::chd_hunk_bad_reference, 3},
    {"copy_of_a_bad_copy",
     [] {
         return written(TestCodec::cdzs,
                        {{3, {TestHunk::Kind::copy, 5}}, {4, {TestHunk::Kind::copy, 3}}});
     },
     ChdProblem::none, ImageFaultKind::chd_hunk_bad_reference, 3},
    {"length_past_the_file",
     [] {
         return written(TestCodec::zstd, {{written_hunk_count() - 1, {TestHunk::Kind::past_end}}});
     },
     ChdProblem::none, ImageFaultKind::chd_hunk_past_end, written_hunk_count() - 1},
    {"length_longer_than_a_hunk",
     [] {
         return written(TestCodec::cdzs, {{2, {TestHunk::Kind::longer_than_a_hunk}}});
     },
     ChdProblem::none, ImageFaultKind::chd_hunk_too_long, 2},
    {"codec_output_short",
     [] {
         return written(TestCodec::zstd, {{1, {TestHunk::Kind::short_output}}});
     },
     ChdProblem::none, ImageFaultKind::chd_hunk_undecodable, 1},
    {"codec_output_long",
     [] {
         return written(TestCodec::zstd, {{1, {TestHunk::Kind::long_output}}});
     },
     ChdProblem::none, ImageFaultKind::chd_hunk_undecodable, 1},
    {"cd_output_short",
     [] {
         return written(TestCodec::cdzs, {{1, {TestHunk::Kind::short_output}}});
     },
     ChdProblem::none, ImageFaultKind::chd_hunk_undecodable, 1},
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
        damage.name != "copy_of_a_bad_copy") {
        const ImageRead after = sectors.read_at(
            sectors.context, (next - layout.data_track_frame) * 2048, bytes.data(), 2048);
        EXPECT_FALSE(after.failed);
        EXPECT_EQ(after.bytes, 2048u);
    }
}

INSTANTIATE_TEST_SUITE_P(Damaged, ChdDamage, testing::ValuesIn(damages), row_name<Damage>);

// The host's read error inside a hunk's bytes fails that hunk's read alone.
TEST(ChdHostErrors, AReadErrorInAHunkFailsThatHunk) {
    MemoryFile file{written(TestCodec::cdzs, {})};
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
