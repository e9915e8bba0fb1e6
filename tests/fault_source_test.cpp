// The size probe and the WAVE writer over a disc source that fails on demand:
// the program is linked with files of the test's own (tests/fake_files.h).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

// Death tests match standard error; the messages go to standard output.
#define EXPECT_RUN_ENDS_WITH(statement, message) \
    EXPECT_EXIT(                                 \
        {                                        \
            dup2(STDERR_FILENO, STDOUT_FILENO);  \
            statement;                           \
        },                                       \
        testing::ExitedWithCode(1), message)

// The copy's reads fail part-way, or at its first byte; the dots before the
// message are those of the steps begun.
TEST_F(FailingSource, ReadFailureInTheCopyIsAReadError) {
    struct Case {
        std::size_t size;
        std::size_t fail_at;
        const char* shown;  // the end of standard error and standard output
    };
    const Case cases[] = {
        {120000, 60000,
         "writing file oze_017.wav \\.\\.\\.\nfile read error q:.VX05_PCM.0521\\.MUS\n$"},
        {1000, 0, "oze_017.wav \\.\\.\nfile read error q:.VX05_PCM.0521\\.MUS\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        fake::File& file = fake::files()[host_path];
        file = fake::File{};
        file.bytes = test::counting_bytes(c.size);
        file.failing_opening = 2;  // the copy's
        file.fail_at = c.fail_at;
        EXPECT_RUN_ENDS_WITH(extract(), c.shown);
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
                         "^\\.\\.\nfile read error q:.VX05_PCM.0521\\.MUS\n$");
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

}  // namespace
