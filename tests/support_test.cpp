// The process runner of the tests tells how a child ended, so that a test
// whose program died names the signal.
#include "tests/support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace {

struct EndingCase {
    const char* script;
    test::ExitStatus expected;
    const char* shown;
};

TEST(ProcessRunner, TellsHowTheChildEnded) {
    const EndingCase cases[] = {
        {"exit 0", {0, 0}, "exit status 0"},
        {"exit 3", {3, 0}, "exit status 3"},
        {"kill -SEGV $$", {-1, SIGSEGV}, "killed by SIGSEGV (Segmentation fault)"},
        {"kill -ABRT $$", {-1, SIGABRT}, "killed by SIGABRT (Aborted)"},
        {"kill -INT $$", {-1, SIGINT}, "killed by SIGINT (Interrupt)"},
    };
    const test::TempDir folder;
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.script);
        const test::RunResult result =
            test::run_program("/bin/sh", {"-c", c.script}, "", folder.path);
        EXPECT_EQ(result.status, c.expected);
        EXPECT_EQ(testing::PrintToString(result.status), c.shown);
    }
}

// The run a test that expects status 1 would see.
test::ExitStatus segfaulted_status() {
    const test::TempDir folder;
    return test::run_program("/bin/sh", {"-c", "kill -SEGV $$"}, "", folder.path).status;
}

TEST(ProcessRunner, AFailedStatusCheckNamesTheSignal) {
    static test::ExitStatus status;
    status = segfaulted_status();
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(status, 1), "killed by SIGSEGV");
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1);
}

}  // namespace
