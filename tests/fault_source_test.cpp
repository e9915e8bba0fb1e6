// The size probe and the WAVE writer over a disc source that fails on demand:
// the program is linked with files of the test's own (tests/fake_files.h).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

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

// What is written on standard error while it lives, where the progress dots
// go.
class CapturedErr {
  public:
    CapturedErr() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedErr() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        std::fclose(file_);
    }
    CapturedErr(const CapturedErr&) = delete;
    CapturedErr& operator=(const CapturedErr&) = delete;
    std::string text() {
        std::fflush(stderr);
        std::string written;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            written += static_cast<char>(c);
        }
        return written;
    }

  private:
    std::FILE* file_;
    int saved_ = -1;
};

class FailingSource : public testing::Test {
  protected:
    void SetUp() override {
        setenv("VXTRACT_DRIVE_Q", fake::disc_root, 1);
        fake::files().clear();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(work.path);
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    // Measures and writes category 5's number 17, as the run loop does; the
    // failure of either, if one came.
    std::optional<RunFailure> extract() {
        OrFailure<std::int32_t> byte_count = probe_size(drives, disc_path);
        if (byte_count.failed()) {
            return byte_count.failure();
        }
        return writer.write(drives, 5, 17, disc_path, byte_count.value());
    }

    // The sample's disc file, of `size` counting bytes, whose reads of the
    // given opening (1 the probe's, 2 the copy's) fail from `fail_at` on.
    static void put_failing(std::size_t size, int opening, std::size_t fail_at) {
        fake::File& file = fake::files()[host_path];
        file = fake::File{};
        file.bytes = test::counting_bytes(size);
        file.failing_opening = opening;
        file.fail_at = fail_at;
    }

    test::TempDir work;
    std::filesystem::path previous;
    DiscDrives drives;
    WaveWriter writer;
};

// The explanation of a read error of the fake disc's file.
std::string read_error_line() {
    return "cannot read " + host_path + ": " + std::strerror(EIO);
}

std::optional<RunFailure> failure_of(OrFailure<std::int32_t> probed) {
    return probed.failed() ? std::optional<RunFailure>(probed.failure()) : std::nullopt;
}

// A read error of the sample's disc path, explained by `line`.
void expect_read_error(const std::optional<RunFailure>& failure, const std::string& line) {
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->failure, Failure::read_error);
    EXPECT_EQ(failure->name, disc_path);
    EXPECT_EQ(test::text_of(failure->explanation), line);
}

// The copy's reads fail part-way, or at its first byte; the dots are those of
// the steps begun, and the half-written file is gone when the failure comes
// back.
TEST_F(FailingSource, ReadFailureInTheCopyIsAReadError) {
    struct Case {
        std::size_t size;
        std::size_t fail_at;
        std::string shown;  // on standard error, by the probe and the copy
    };
    const Case cases[] = {
        {120000, 60000, "..writing file oze_017.wav ..."},
        {1000, 0, "writing file oze_017.wav .."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        put_failing(c.size, 2, c.fail_at);
        CapturedErr err;
        OrFailure<std::int32_t> byte_count = probe_size(drives, disc_path);
        ASSERT_FALSE(byte_count.failed());
        expect_read_error(writer.write(drives, 5, 17, disc_path, byte_count.value()),
                          read_error_line());
        EXPECT_EQ(err.text(), c.shown);
        EXPECT_TRUE(test::folder_entries(work.path).empty());
    }
}

// The size line shows only a true size: a failure part-way through the probe
// comes back before it, after the dots of the steps it counted.
TEST_F(FailingSource, ReadFailureInTheProbeEndsBeforeTheSizeLine) {
    put_failing(120000, 1, 110000);
    CapturedErr err;
    expect_read_error(failure_of(probe_size(drives, disc_path)), read_error_line());
    EXPECT_EQ(err.text(), "..");
}

// A source that leaves other bytes in the buffer past those it read: the
// partner of an odd count's last byte is still 0.
TEST_F(FailingSource, OddLastBytesPartnerIsZeroWhateverTheBufferHeld) {
    std::string source = test::counting_bytes(1001);
    fake::File& file = fake::files()[host_path];
    file.bytes = source;
    file.filler = 0xEE;
    CapturedErr quiet;
    EXPECT_FALSE(extract());
    EXPECT_EQ(test::read_file(work.path / "oze_017.wav"), test::wave_bytes(source));
}

// One writer serves the samples one after the other: what a failed sample
// left in its buffer does not reach the next file.
TEST_F(FailingSource, SampleAfterAFailedOneIsWrittenWhole) {
    put_failing(120000, 2, 110000);
    CapturedErr quiet;
    expect_read_error(extract(), read_error_line());
    const std::string source = test::counting_bytes(3001);
    fake::files()[host_path] = fake::File{};
    fake::files()[host_path].bytes = source;
    EXPECT_FALSE(extract());
    EXPECT_EQ(test::read_file(work.path / "oze_017.wav"), test::wave_bytes(source));
}

// disc.iso in the folder, as xorriso makes it of a tree that holds only
// VX05_PCM/0521.MUS of `size` counting bytes; false when xorriso failed.
bool make_disc_iso(const std::filesystem::path& folder, std::size_t size) {
    test::write_file(folder / "tree" / "VX05_PCM" / "0521.MUS", test::counting_bytes(size));
    const test::RunResult made = test::run_program(
        "xorriso", {"-as", "mkisofs", "-quiet", "-o", "disc.iso", "tree/"}, "", folder);
    EXPECT_EQ(made.status, 0) << made.err;
    return made.status == 0;
}

// A read error inside a disc image names the file on the disc, the image, and
// the sector of the image file that failed: the ISO itself, or the data file
// of a CUE sheet.
TEST_F(FailingSource, ReadFailureInsideAnImageNamesItsSector) {
    test::TempDir made;
    ASSERT_TRUE(make_disc_iso(made.path, 120000));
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
        DiscDrives fresh;
        CapturedErr quiet;
        expect_read_error(failure_of(probe_size(fresh, disc_path)), c.line + std::strerror(EIO));
    }
}

std::uint32_t le32(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8U | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

// The sector of a directory record's extent, from the directory at `sector`,
// as ISO 9660 lays records out: length at 0, extent at 2, name length at 32,
// name at 33.
std::uint32_t extent_of(const std::string& iso, std::uint32_t sector, const std::string& name) {
    for (std::size_t at = std::size_t{sector} * 2048; static_cast<unsigned char>(iso[at]) != 0;
         at += static_cast<unsigned char>(iso[at])) {
        if (iso.compare(at + 33, static_cast<unsigned char>(iso[at + 32]), name) == 0) {
            return le32(iso, at + 2);
        }
    }
    ADD_FAILURE() << name << " is not in the directory at sector " << sector;
    return 0;
}

// A read error where the image is known or its directories are walked is
// never a missing file, an image of another kind or one without a volume:
// the line names what failed with the system's reason.
TEST_F(FailingSource, ReadFailureWhileTheImageIsKnownIsNoMissingFile) {
    test::TempDir made;
    ASSERT_TRUE(make_disc_iso(made.path, 1000));
    const std::string iso = test::read_file(made.path / "disc.iso");
    // The root directory's extent is in the primary volume descriptor's
    // record at byte 156 of sector 16.
    const std::uint32_t root = le32(iso, 16 * 2048 + 156 + 2);
    const std::uint32_t folder = extent_of(iso, root, "VX05_PCM");
    const std::string reason = std::strerror(EIO);
    const std::string advice = "; set VXTRACT_DRIVE_Q to the disc's folder, image or device";
    const char* sheet = "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* what;
        const char* root;
        std::uint32_t failing_sector;
        std::string line;
    };
    const Case cases[] = {
        {"volume descriptor", "/fake-disc/game.iso", 16,
         "drive q: /fake-disc/game.iso cannot be read: " + reason + advice},
        {"data file's volume descriptor", "/fake-disc/game.cue", 16,
         "drive q: /fake-disc/game.cue cannot be read: game.iso: " + reason + advice},
        {"root directory", "/fake-disc/game.iso", root,
         "cannot read VX05_PCM/0521.MUS in /fake-disc/game.iso (sector " + std::to_string(root) +
             "): " + reason},
        {"folder", "/fake-disc/game.iso", folder,
         "cannot read VX05_PCM/0521.MUS in /fake-disc/game.iso (sector " + std::to_string(folder) +
             "): " + reason},
        {"folder of a sheet's data file", "/fake-disc/game.cue", folder,
         "cannot read VX05_PCM/0521.MUS in /fake-disc/game.cue (game.iso, sector " +
             std::to_string(folder) + " of that file): " + reason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::files().clear();
        fake::File& image = fake::files()["/fake-disc/game.iso"];
        image.bytes = iso;
        image.failing_opening = 1;
        image.fail_at = std::size_t{c.failing_sector} * 2048;
        if (std::string(c.root) != "/fake-disc/game.iso") {
            fake::files()[c.root].bytes = sheet;
        }
        setenv("VXTRACT_DRIVE_Q", c.root, 1);
        DiscDrives fresh;
        CapturedErr quiet;
        const std::optional<RunFailure> failure = failure_of(probe_size(fresh, disc_path));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->failure, Failure::not_found);
        EXPECT_EQ(test::text_of(failure->explanation), c.line);
    }
}

}  // namespace
