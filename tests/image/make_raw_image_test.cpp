// make_raw_image driven as a user runs it, in a temporary directory: the
// images and sheets it writes are read back through the image reader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/image/image_fixture.h"

namespace {

using namespace image_test;
namespace fs = std::filesystem;

// Status is the exit code of the shell that runs the tool, or -1 when that shell did not exit
// normally. A tool killed by a signal comes through as the shell's own code above 128, so neither
// case can pass for the 0, 1 or 2 the tests expect.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class MakeRawImage : public testing::Test {
  protected:
    // googletest builds a new fixture object for each test, so each starts with a fresh folder
    // holding just disc.iso, and outputs of one test cannot satisfy another.
    void SetUp() override { write_file(dir.path / "disc.iso", iso); }

    ToolRun run(const std::string& arguments) {
        // The folder and the tool's path stand in single quotes, so neither may contain one. The
        // arguments are left bare for the shell to split into words, and input comes from
        // /dev/null so that the tool cannot wait for a terminal.
        const std::string command = "cd '" + dir.path.string() + "' && '" MAKE_RAW_IMAGE "' " +
                                    arguments + " >stdout.txt 2>stderr.txt </dev/null";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text("stdout.txt"),
                text("stderr.txt")};
    }
    std::string text(const std::string& name) {
        const Bytes bytes = bytes_of(read_file(dir.path / name));
        return std::string(bytes.begin(), bytes.end());
    }
    // Only the bytes are given, so fail_at stays at its maximum and no read fails. reader_of takes
    // a reference, which is why the tests keep the result in a named variable for as long as they
    // read.
    MemoryFile file(const std::string& name) { return {bytes_of(read_file(dir.path / name))}; }

    // Every fixture file reads back from the volume as written.
    static void expect_fixture_files(const Volume& volume) {
        for (const FixtureFile& fixture : fixture_files()) {
            const auto extent = find_file(volume, path_names(fixture.path));
            ASSERT_TRUE(extent) << fixture.path;
            // Steps of 65536 bytes are 32 whole sectors, so each read starts on a sector boundary.
            const WholeRead whole = read_whole(volume, *extent, 1 << 16);
            EXPECT_FALSE(whole.failed);
            EXPECT_EQ(whole.bytes, fixture.content) << fixture.path;
        }
    }

    const Bytes& iso = fixture_iso("-J -R");
    // Computed from iso, which must therefore stay declared above it: members are initialised in
    // the order of declaration.
    const std::uint64_t sectors = iso.size() / 2048;
    TempDir dir;
};

TEST_F(MakeRawImage, SplitTracksWithSubchannelAndTheirSheet) {
    const ToolRun made =
        run("disc.iso Game.bin --form1 --subchannel --cue Game.cue --audio-track-seconds 3 "
            "--split-tracks");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "");
    EXPECT_EQ(made.err, "");
    // With split tracks the name given serves as a pattern for the two track files, and no file of
    // that name itself appears.
    EXPECT_FALSE(fs::exists(dir.path / "Game.bin"));
    // A pause of 150 sectors and 3 seconds of 75 make 375 sectors, each 2352 bytes plus 96 of
    // subchannel: 918000 bytes.
    EXPECT_EQ(fs::file_size(dir.path / "Game (Track 2).bin"), (150 + 3 * 75) * 2448u);

    MemoryFile sheet = file("Game.cue");
    EXPECT_TRUE(is_cue_sheet(reader_of(sheet)));
    const CueSheet parsed = parse_cue_sheet(text("Game.cue"));
    ASSERT_EQ(parsed.problem, CueProblem::none);
    EXPECT_EQ(parsed.data.file_name, "Game (Track 1).bin");
    MemoryFile bin = file(parsed.data.file_name);
    EXPECT_EQ(bin.bytes.size(), sectors * 2448);
    const auto volume = open_volume(reader_of(bin), parsed.data.track);
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->track.layout.stride, 2448u);
    EXPECT_EQ(volume->track.layout.data_offset, 24u);
    expect_fixture_files(*volume);
}

TEST_F(MakeRawImage, DataAndAudioInOneFile) {
    const ToolRun made = run("disc.iso disc.bin --cue disc.cue --audio-track-seconds 2");
    ASSERT_EQ(made.status, 0) << made.err;
    const CueSheet parsed = parse_cue_sheet(text("disc.cue"));
    ASSERT_EQ(parsed.problem, CueProblem::none);
    EXPECT_EQ(parsed.data.file_name, "disc.bin");
    MemoryFile bin = file("disc.bin");
    // The audio adds 150 sectors of pause and 150 of sound to the data track, all in the one file.
    EXPECT_EQ(bin.bytes.size(), (sectors + 150 + 2 * 75) * 2352);
    const auto volume = open_volume(reader_of(bin), parsed.data.track);
    ASSERT_TRUE(volume);
    expect_fixture_files(*volume);
}

TEST_F(MakeRawImage, RawImageWithoutSheetShowsItsLayout) {
    const ToolRun made = run("disc.iso disc.raw");
    ASSERT_EQ(made.status, 0) << made.err;
    MemoryFile raw = file("disc.raw");
    EXPECT_EQ(raw.bytes, raw_track(iso, {DataMode::mode1, false}));
    // No sheet is involved here: the layout must come from the image's content alone, and the
    // volume is then opened with what was found.
    const auto track = find_data_track(reader_of(raw));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->layout.stride, 2352u);
    EXPECT_EQ(track->layout.data_offset, 16u);
    const auto volume = open_volume(reader_of(raw), *track);
    ASSERT_TRUE(volume);
    expect_fixture_files(*volume);
}

// The exit code tells the two kinds of refusal apart: 2 for a command line that cannot be
// understood, 1 for an input file that cannot be used.
TEST_F(MakeRawImage, RefusesWhatItCannotDo) {
    const ToolRun no_arguments = run("");
    EXPECT_EQ(no_arguments.status, 2);
    EXPECT_NE(no_arguments.err.find("usage: make_raw_image"), std::string::npos);
    EXPECT_EQ(run("disc.iso out.bin --mode3").status, 2);
    EXPECT_EQ(run("disc.iso out.bin --audio-track-seconds x").status, 2);

    const ToolRun missing = run("absent.iso out.bin");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("absent.iso"), std::string::npos);

    // 3000 bytes are one sector of 2048 and 952 bytes over.
    write_file(dir.path / "odd.iso", Bytes(3000));
    const ToolRun odd = run("odd.iso out.bin");
    EXPECT_EQ(odd.status, 1);
    EXPECT_NE(odd.err.find("not a whole number of 2048-byte sectors"), std::string::npos);
}

}  // namespace
