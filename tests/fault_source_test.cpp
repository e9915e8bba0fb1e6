// The size probe and the WAVE writer over a disc source that fails on demand:
// the program is linked with files of the test's own (tests/fake_files.h).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "disc/disc.h"
#include "platform/console.h"
#include "run/probe.h"
#include "tests/fake_files.h"
#include "tests/support.h"
#include "tests/texts.h"
#include "wave/wave.h"

namespace {

const std::string disc_path = "q:\\VX05_PCM\\0521.MUS";
const std::string host_path = std::string(fake::disc_root) + "/VX05_PCM/0521.MUS";

class FailingSource : public testing::Test {
  protected:
    void SetUp() override {
        forget_drives();
        setenv("VXTRACT_DRIVE_Q", fake::disc_root, 1);
        fake::files().clear();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(work.path);
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    // Measures and writes category 5's number 17, as the run loop does.
    static void extract() {
        std::int32_t byte_count = probe_size(disc_path);
        write_wave(5, 17, disc_path, byte_count);
    }

    test::TempDir work;
    std::filesystem::path previous;
};

// Death tests match standard error; the messages go to standard output, which
// is made the same file, as in a log of both.
#define EXPECT_RUN_ENDS_WITH(statement, message) \
    EXPECT_EXIT(                                 \
        {                                        \
            dup2(STDERR_FILENO, STDOUT_FILENO);  \
            prepare_console();                   \
            statement;                           \
        },                                       \
        testing::ExitedWithCode(1), message)

// A text as a regular expression that matches it alone.
std::string escaped(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// The explanation of a read error of the fake disc's file.
std::string read_error_line() {
    return "cannot read " + host_path + ": " + std::strerror(EIO) + "\n$";
}

// The copy's reads fail part-way, or at its first byte; the dots before the
// message are those of the steps begun.
TEST_F(FailingSource, ReadFailureInTheCopyIsAReadError) {
    struct Case {
        std::size_t size;
        std::size_t fail_at;
        std::string shown;  // the end of standard error and standard output
    };
    const Case cases[] = {
        {120000, 60000,
         "writing file oze_017.wav \\.\\.\\.\nfile read error q:.VX05_PCM.0521\\.MUS\n"},
        {1000, 0, "oze_017.wav \\.\\.\nfile read error q:.VX05_PCM.0521\\.MUS\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        fake::File& file = fake::files()[host_path];
        file = fake::File{};
        file.bytes = test::counting_bytes(c.size);
        file.failing_opening = 2;  // the copy's
        file.fail_at = c.fail_at;
        EXPECT_RUN_ENDS_WITH(extract(), c.shown + read_error_line());
        // The half-written file went before the run ended.
        EXPECT_TRUE(test::folder_entries(work.path).empty());
    }
}

// The size line shows only a true size: a failure part-way through the probe
// ends the run before it.
TEST_F(FailingSource, ReadFailureInTheProbeEndsBeforeTheSizeLine) {
    fake::File& file = fake::files()[host_path];
    file.bytes = test::counting_bytes(120000);
    file.failing_opening = 1;
    file.fail_at = 110000;
    EXPECT_RUN_ENDS_WITH(probe_size(disc_path),
                         "^\\.\\.\nfile read error q:.VX05_PCM.0521\\.MUS\n" + read_error_line());
}

// A source that leaves other bytes in the buffer past those it read: the
// partner of an odd count's last byte is still 0.
TEST_F(FailingSource, OddLastBytesPartnerIsZeroWhateverTheBufferHeld) {
    std::string source = test::counting_bytes(1001);
    fake::File& file = fake::files()[host_path];
    file.bytes = source;
    file.filler = 0xEE;
    extract();
    EXPECT_EQ(test::read_file(work.path / "oze_017.wav"), test::wave_bytes(source));
}

// A read error inside a disc image names the file on the disc, the image, and
// the sector of the image file that failed: the ISO itself, or the data file
// of a CUE sheet.
TEST_F(FailingSource, ReadFailureInsideAnImageNamesItsSector) {
    test::TempDir made;
    test::write_file(made.path / "tree" / "VX05_PCM" / "0521.MUS", test::counting_bytes(120000));
    test::RunResult iso = test::run_program(
        "xorriso", {"-as", "mkisofs", "-quiet", "-o", "disc.iso", "tree/"}, "", made.path);
    ASSERT_EQ(iso.status, 0) << iso.err;
    test::RunResult report = test::run_program(
        "xorriso", {"-indev", "disc.iso", "-find", "/VX05_PCM/0521.MUS", "-exec", "report_lba"}, "",
        made.path);
    // File data lba:  0 ,       34 ,       59 ,   120000 , '/VX05_PCM/0521.MUS'
    const std::string fields = report.out.substr(report.out.find("File data lba:"));
    const std::size_t start = std::stoul(fields.substr(fields.find(',') + 1));
    const std::size_t failing_sector = start + 30;

    struct Case {
        const char* root;
        const char* sheet;  // none for the image itself
        std::string line;
    };
    const Case cases[] = {
        {"/fake-disc/game.iso", nullptr,
         "cannot read VX05_PCM/0521.MUS in /fake-disc/game.iso (sector " +
             std::to_string(failing_sector) + "): "},
        {"/fake-disc/game.cue",
         "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n",
         "cannot read VX05_PCM/0521.MUS in /fake-disc/game.cue (game.iso, sector " +
             std::to_string(failing_sector) + " of that file): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        fake::files().clear();
        fake::File& image = fake::files()["/fake-disc/game.iso"];
        image.bytes = test::read_file(made.path / "disc.iso");
        image.failing_opening = 1;
        image.fail_at = failing_sector * 2048;
        if (c.sheet != nullptr) {
            fake::files()[c.root].bytes = c.sheet;
        }
        setenv("VXTRACT_DRIVE_Q", c.root, 1);
        forget_drives();
        EXPECT_RUN_ENDS_WITH(probe_size(disc_path), "\nfile read error q:.VX05_PCM.0521\\.MUS\n" +
                                                        escaped(c.line) + std::strerror(EIO) +
                                                        "\n$");
    }
}

}  // namespace
