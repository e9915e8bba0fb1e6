// The CHD reader over files that `chdman createcd` makes of the raw image
// writer's BIN/CUEs in every layout, codec and a few hunk sizes, and over the
// test writer's zstd files: the data track's sectors must be the ISO's that
// xorriso wrote, and the files on it the fixture tree's.
#include "image/chd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/image/chd_fixture.h"

namespace {

using namespace image_test;

const Bytes& plain_iso() {
    return fixture_iso("--norock");
}

const RawFormat mode1{DataMode::mode1, false};
const RawFormat form1{DataMode::mode2_form1, false};

Bytes audio_sectors(std::uint32_t count) {
    Bytes sectors(count * raw_sector_bytes);
    encode_audio_sectors(mode1, 0, 0, count, sectors.data());
    return sectors;
}

// Raw data sectors before the track's first, as a pregap stored in the BIN.
Bytes with_pregap(const Bytes& raw, std::uint32_t pregap) {
    const Bytes zeros(pregap * user_data_bytes, 0);
    Bytes sectors(pregap * raw_sector_bytes);
    encode_data_sectors(mode1, 0, pregap, zeros.data(), sectors.data());
    sectors.insert(sectors.end(), raw.begin(), raw.end());
    return sectors;
}

std::vector<CueTrack> mode1_2048() {
    return {{"MODE1/2048", plain_iso(), 0}};
}
std::vector<CueTrack> form1_2048() {
    return {{"MODE2/2048", plain_iso(), 0}};
}
std::vector<CueTrack> mode1_raw() {
    return {{"MODE1/2352", raw_track(plain_iso(), mode1), 0}};
}
std::vector<CueTrack> mode2_raw() {
    return {{"MODE2/2352", raw_track(plain_iso(), form1), 0}};
}
std::vector<CueTrack> data_then_audio() {
    return {{"MODE1/2352", raw_track(plain_iso(), mode1), 0}, {"AUDIO", audio_sectors(301), 150}};
}
// A first track of 301 frames, padded to 304 in the CHD, and a data track
// whose pregap is stored.
std::vector<CueTrack> audio_then_data() {
    return {{"AUDIO", audio_sectors(301), 0},
            {"MODE1/2352", with_pregap(raw_track(plain_iso(), mode1), 150), 150}};
}
std::vector<CueTrack> data_with_pregap() {
    return {{"MODE1/2352", with_pregap(raw_track(plain_iso(), mode1), 150), 150}};
}

struct Layout {
    std::string name;
    std::function<std::vector<CueTrack>()> tracks;
    std::string options;
};

const std::vector<Layout> layouts = {
    {"mode1_2048_default", mode1_2048, ""},
    {"mode1_2048_cdfl", mode1_2048, "-c cdfl"},
    {"form1_2048_default", form1_2048, ""},
    {"mode1_raw_default", mode1_raw, ""},
    {"mode1_raw_cdlz", mode1_raw, "-c cdlz"},
    {"mode1_raw_cdzl", mode1_raw, "-c cdzl"},
    {"mode1_raw_cdfl", mode1_raw, "-c cdfl"},
    {"mode1_raw_none", mode1_raw, "-c none"},
    {"mode1_raw_zlib", mode1_raw, "-c zlib"},
    {"mode1_raw_lzma", mode1_raw, "-c lzma"},
    {"mode1_raw_flac", mode1_raw, "-c flac"},
    {"mode1_raw_one_frame_hunks", mode1_raw, "-hs 2448"},
    {"mode1_raw_28_frame_hunks", mode1_raw, "-hs 68544"},
    {"mode1_raw_28_frame_hunks_cdfl", mode1_raw, "-hs 68544 -c cdfl"},
    {"mode1_raw_28_frame_hunks_none", mode1_raw, "-hs 68544 -c none"},
    {"mode1_raw_largest_hunks", mode1_raw, "-hs 1047744"},  // 428 frames, chdman's most
    {"mode2_raw_default", mode2_raw, ""},
    {"mode2_raw_cdzl", mode2_raw, "-c cdzl"},
    {"data_then_audio", data_then_audio, ""},
    {"data_then_audio_cdfl", data_then_audio, "-c cdfl -hs 4896"},
    {"audio_then_data", audio_then_data, ""},
    {"audio_then_data_one_frame_hunks", audio_then_data, "-hs 2448 -c cdzl"},
    {"data_with_pregap", data_with_pregap, ""},
};

void expect_disc_of_iso(const ImageReader& sectors) {
    expect_disc_of(sectors, plain_iso(), fixture_files());
}

class ChdLayouts : public testing::TestWithParam<Layout> {};

TEST_P(ChdLayouts, DataTrackIsTheIsoAndItsFilesAreExact) {
    MemoryFile file;
    try {
        file.bytes = chdman_createcd(GetParam().tracks(), GetParam().options);
    } catch (const ChdmanAborted& aborted) {
        GTEST_SKIP() << aborted.what();
    }
    ASSERT_TRUE(looks_like_chd(reader_of(file)));
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    expect_disc_of_iso(chd_data_track(*opened.disc));
}

INSTANTIATE_TEST_SUITE_P(Chdman, ChdLayouts, testing::ValuesIn(layouts), row_name<Layout>);

// chdman's abort tells itself apart from its failure, so that a case skips
// only on the first: a chdman on PATH that aborts, and one that fails.
TEST(ChdmanFixture, AnAbortOfChdmanIsToldApartFromAFailure) {
    const TempDir dir;
    const char* const old_path = std::getenv("PATH");
    const std::string path = old_path == nullptr ? "" : old_path;
    struct Case {
        const char* script;
        bool aborted;
    };
    for (const Case& c : {Case{"kill -ABRT $$", true}, Case{"exit 1", false}}) {
        SCOPED_TRACE(c.script);
        write_file(dir.path / "chdman", bytes_of(std::string("#!/bin/sh\n") + c.script + "\n"));
        std::filesystem::permissions(dir.path / "chdman", std::filesystem::perms::owner_all);
        setenv("PATH", (dir.path.string() + ":" + path).c_str(), 1);
        bool aborted = false;
        bool failed = false;
        try {
            chdman_createcd(mode1_2048(), "");
        } catch (const ChdmanAborted&) {
            aborted = true;
        } catch (const std::runtime_error&) {
            failed = true;
        }
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(aborted, c.aborted);
        EXPECT_EQ(failed, !c.aborted);
    }
}

// The test writer's zstd files, which Debian's chdman does not write.
struct Written {
    std::string name;
    TestCodec codec;
    std::uint32_t hunk_frames;
    TestMetadata metadata = TestMetadata::cht2;
};
class ChdZstd : public testing::TestWithParam<Written> {};

TEST_P(ChdZstd, DataTrackIsTheIso) {
    const Written& row = GetParam();
    const Bytes raw = raw_track(plain_iso(), mode1);
    MemoryFile file{write_test_chd(
        {row.codec, "MODE1_RAW", frames_of_sectors(raw), row.hunk_frames, {}, row.metadata})};
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    expect_disc_of_iso(chd_data_track(*opened.disc));
}

INSTANTIATE_TEST_SUITE_P(
    Writer, ChdZstd,
    testing::Values(Written{"cdzs", TestCodec::cdzs, 8},
                    Written{"cdzs_40_frame_hunks", TestCodec::cdzs, 40},
                    Written{"zstd", TestCodec::zstd, 8},
                    Written{"zstd_one_frame_hunks", TestCodec::zstd, 1},
                    Written{"older_text_metadata", TestCodec::zstd, 8, TestMetadata::chtr},
                    Written{"binary_metadata", TestCodec::zstd, 8, TestMetadata::chcd}),
    row_name<Written>);

TEST(Chd, CopiesOfEarlierHunksReadAsThoseHunks) {
    // Every hunk of a disc of equal sectors is a copy of the first, some of a
    // copy.
    const Bytes user(64 * user_data_bytes, 0x5a);
    Bytes raw(64 * raw_sector_bytes);
    encode_data_sectors(mode1, 0, 64, user.data(), raw.data());
    Bytes frames = frames_of_sectors(raw);
    // The same header in every sector, so that the hunks are equal.
    for (std::size_t i = 0; i < 64; ++i) {
        std::copy_n(frames.begin(), 2448, frames.begin() + i * 2448);
    }
    std::map<std::uint32_t, TestHunk> hunks;
    for (std::uint32_t hunk = 1; hunk < 16; ++hunk) {
        hunks[hunk] = {TestHunk::Kind::copy, hunk % 2 == 0 ? hunk - 1 : 0};
    }
    MemoryFile file{write_test_chd({TestCodec::cdzs, "MODE1_RAW", frames, 4, hunks})};
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    const ImageReader sectors = chd_data_track(*opened.disc);
    Bytes read(user.size());
    const ImageRead result = sectors.read_at(sectors.context, 0, read.data(), read.size());
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.bytes, read.size());
    EXPECT_TRUE(read == user);
}

TEST(Chd, WithoutThreadsTheReadingThreadDecodes) {
    MemoryFile file{chdman_createcd(data_then_audio(), "-c cdfl,cdlz -hs 4896")};
    ReaderOptions options;
    options.no_threads = true;
    options.start_worker = [] { FAIL() << "a worker started"; };
    const ChdOpened opened = open_chd(reader_of(file), options);
    ASSERT_EQ(opened.problem, ChdProblem::none);
    expect_disc_of_iso(chd_data_track(*opened.disc));
}

TEST(Chd, ASecondReadOfTheSameBytesDecodesNothingAgain) {
    MemoryFile file{chdman_createcd(mode1_raw(), "")};
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    const ImageReader sectors = chd_data_track(*opened.disc);
    Bytes bytes(sectors.size);
    ASSERT_FALSE(sectors.read_at(sectors.context, 0, bytes.data(), bytes.size()).failed);
    const std::size_t reads = file.reads;
    ASSERT_FALSE(sectors.read_at(sectors.context, 0, bytes.data(), bytes.size()).failed);
    EXPECT_EQ(file.reads, reads);
    EXPECT_TRUE(bytes == plain_iso());
}

TEST(Chd, AnInterruptionEndsAWaitingReadAndWorkersStartWithTheCallersFunction) {
    MemoryFile file{chdman_createcd(mode1_raw(), "")};
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    ReaderOptions options;
    options.workers = 2;
    // Workers that decode nothing until released: the read must not wait.
    options.start_worker = [&] {
        ++started;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    options.interrupted = [] { return true; };
    ChdOpened opened = open_chd(reader_of(file), options);
    ASSERT_EQ(opened.problem, ChdProblem::none);
    const ImageReader sectors = chd_data_track(*opened.disc);
    Bytes bytes(4096);
    const ImageRead read = sectors.read_at(sectors.context, 0, bytes.data(), bytes.size());
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.bytes, 0u);
    EXPECT_EQ(read.fault.kind, ImageFaultKind::interrupted);
    release = true;
    opened.disc.reset();
    EXPECT_EQ(started, 2);
}

// The pool serves the thread that opened the CHD alone: a read from another
// thread fails at once, naming the frame it wanted, and the opener's reads
// are whole before and after it.
TEST(Chd, AReadFromAThreadThatDidNotOpenItFails) {
    MemoryFile file{chdman_createcd(mode1_raw(), "")};
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    const ImageReader sectors = chd_data_track(*opened.disc);
    Bytes bytes(2048);
    ASSERT_FALSE(sectors.read_at(sectors.context, 0, bytes.data(), bytes.size()).failed);
    ImageRead other{0, false};
    std::thread([&] {
        other = sectors.read_at(sectors.context, 5 * 2048, bytes.data(), bytes.size());
    }).join();
    EXPECT_TRUE(other.failed);
    EXPECT_EQ(other.bytes, 0u);
    EXPECT_EQ(other.fault.kind, ImageFaultKind::chd_other_thread);
    EXPECT_EQ(other.fault.frame, 5u);
    const ImageRead again = sectors.read_at(sectors.context, 5 * 2048, bytes.data(), bytes.size());
    EXPECT_FALSE(again.failed);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), plain_iso().begin() + 5 * 2048));
}

// The whole demo disc as a player keeps it: an ISO of its folder in a CHD of
// createcd's defaults. Every file is read twice, as vxtract reads it (to count
// its bytes, then to copy them), and must be the folder's.
TEST(Chd, EveryFileOfTheDemoDiscReadsAsInItsFolder) {
    namespace fs = std::filesystem;
    const TempDir dir;
    const fs::path folder = dir.path / "disc";
    const std::string make = "'" DEMO_DISC_TOOL "' '" + folder.string() + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::vector<FixtureFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(
                {fs::relative(entry.path(), folder).string(), bytes_of(read_file(entry.path()))});
        }
    }
    ASSERT_EQ(files.size(), 1619u);
    MemoryFile file{chdman_createcd({{"MODE1/2048", xorriso_image(files, ""), 0}}, "")};
    const ChdOpened opened = open_chd(reader_of(file), {});
    ASSERT_EQ(opened.problem, ChdProblem::none);
    const std::optional<Volume> volume = open_volume(chd_data_track(*opened.disc), {{2048, 0}, 0});
    ASSERT_TRUE(volume);
    for (const FixtureFile& expected : files) {
        const std::optional<Extent> extent = find_file(*volume, path_names(expected.path));
        ASSERT_TRUE(extent) << expected.path;
        for (int pass = 0; pass < 2; ++pass) {
            const WholeRead read = read_whole(*volume, *extent, 51200);
            ASSERT_FALSE(read.failed) << expected.path;
            ASSERT_TRUE(read.bytes == expected.content) << expected.path;
        }
    }
}

}  // namespace
