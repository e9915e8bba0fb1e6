// Runs of vxtract that an interruption ends: a signal, a reader of its
// output that has gone, a process killed outright.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/plain_text.h"
#include "tests/extraction_fixture.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace {

using test::RunResult;

// A log read through a pipe whose reader has gone (vxtract 2>&1 | head): the
// run ends as SIGPIPE ends a program, and leaves no file; where SIGPIPE was
// ignored when vxtract started, it stays ignored and the run goes on.
TEST_F(Extraction, ReaderOfThePipeGoneEndsTheRunAsSigpipe) {
    if (test::under_wine()) {
        GTEST_SKIP() << "a Windows program knows no SIGPIPE";
    }
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    struct Case {
        const char* signal_option;
        int status;
        std::vector<std::string> files;
    };
    const Case cases[] = {{"--default-signal=PIPE", 128 + SIGPIPE, {}},
                          {"--ignore-signal=PIPE", 1, {"oze_017.wav"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal_option);
        std::vector<std::string> arguments{
            // The answers come a second after the prompt, once head has read a
            // byte of it and gone.
            "-c",
            "(sleep 1; cat) | env " + std::string(c.signal_option) +
                " \"$@\" 2>&1 | head -c 1 >/dev/null; exit ${PIPESTATUS[1]}",
            "bash"};
        for (const std::string& word : test::vxtract_command()) {
            arguments.push_back(word);
        }
        RunResult result = test::run_program("/bin/bash", arguments, "q 5 17 17\n", work.path,
                                             test::vxtract_environment(disc.path));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(test::folder_entries(work.path), c.files);
    }
}

// A program ended in the middle of a large sample, killed outright or by an
// interruption, on either host: the file that the name held before stays as
// it was. Nothing else is left, on Linux because the file being written has
// no name, on Windows because it goes with its last handle; where the file
// system has no files without a name, kill -9 leaves the temporary name,
// which the next run removes.
TEST_F(Extraction, ProgramEndedMidCopyLeavesTheEarlierFile) {
    const std::string earlier = test::wave_bytes(test::counting_bytes(300));
    struct Case {
        const char* name;
        int signal_number;
        test::Environment environment;
    };
    std::vector<Case> cases{
        {"kill -9", SIGKILL, {}}, {"SIGINT", SIGINT, {}}, {"SIGTERM", SIGTERM, {}}};
#ifdef NO_UNNAMED_FILES
    if (!test::under_wine()) {
        cases.push_back(
            {"kill -9 where the file system has no O_TMPFILE",
             SIGKILL,
             {{"LD_PRELOAD", NO_UNNAMED_FILES}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}}});
    }
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work.path);
        fs::create_directory(work.path);
        put_sparse("VX05_PCM/0521.MUS", off_t{600} << 20);
        test::write_file(work.path / "oze_017.wav", earlier);
        int killed = -1;
        RunResult result = run_watched(
            "q\n5\n17\n17\n",
            [&](int process) {
                ASSERT_GT(process, 0);
                EXPECT_TRUE(wait_until_writing(process, 1));
                killed = process;
                kill(process, c.signal_number);
            },
            c.environment);
        if (!test::under_wine()) {
            EXPECT_EQ(result.status.signal, c.signal_number);
        }
        std::vector<std::string> left{"oze_017.wav"};
        if (!c.environment.empty() && c.signal_number == SIGKILL) {
            left.insert(left.begin(), ".vxtract-" + std::to_string(killed) + "-oze_017.wav.tmp");
        }
        // Wine's server closes the ended program's handles in its own time.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (test::folder_entries(work.path) != left &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(test::folder_entries(work.path), left);
        EXPECT_EQ(output("oze_017.wav"), earlier);

        put("VX05_PCM/0521.MUS", test::counting_bytes(100));
        RunResult next = run("q\n5\n17\n17\n");
        EXPECT_EQ(next.err,
                  test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 100));
        EXPECT_EQ(test::folder_entries(work.path), std::vector<std::string>{"oze_017.wav"});
        EXPECT_EQ(output("oze_017.wav"), test::wave_bytes(test::counting_bytes(100)));
    }
}

// A temporary name that a killed program left, where one had to be used, is
// removed by the next run in the folder; one of a program that still runs
// stays.
TEST_F(Extraction, NextRunRemovesTheTemporaryNamesOfProgramsGone) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(100));
    // A process that has ended, and one that lives as long as the test.
    RunResult ended = test::run_program("/bin/sh", {"-c", "echo $$"}, "", work.path);
    const std::string gone_id = ended.out.substr(0, ended.out.find('\n'));
    const std::string left = ".vxtract-" + gone_id + "-oze_017.wav.tmp";
    test::write_file(work.path / left, "half");
    std::vector<std::string> expected{"oze_017.wav"};
    if (!test::under_wine()) {
        // Under Wine a process of the test's own has no Windows id.
        const std::string living = ".vxtract-" + std::to_string(getpid()) + "-oze_018.wav.tmp";
        test::write_file(work.path / living, "on its way");
        expected.insert(expected.begin(), living);
    }
    RunResult result = run("q\n5\n17\n17\n");
    EXPECT_EQ(result.err, test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 100));
    EXPECT_EQ(test::folder_entries(work.path), expected);
    EXPECT_EQ(output("oze_017.wav"), test::wave_bytes(test::counting_bytes(100)));
}

// An interruption in the middle of a large sample (Ctrl-C, kill, a closed
// terminal): the file that the name held before stays as it was, the one
// before it stays whole, what was written to the redirected streams reaches
// them, and the run ends as the signal ends a program.
TEST_F(ChangingDiscFile, InterruptionMidCopyKeepsTheEarlierFile) {
    put("VX05_PCM/0520.MUS", test::counting_bytes(1000));
    const std::string source = test::counting_bytes(400000);
    const std::string earlier = test::wave_bytes(test::counting_bytes(300));
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        fs::remove_all(work.path);
        fs::create_directory(work.path);
        test::write_file(work.path / "oze_017.wav", earlier);
        std::thread writer([&] {
            serve(source);
            // The copy: a part of the file, then the signal while the rest is
            // awaited.
            ASSERT_TRUE(wait_until_writing());
            const int child = test::process_in_folder(work.path);
            int end = open(fifo.c_str(), O_WRONLY);
            ASSERT_GE(end, 0);
            ASSERT_EQ(write(end, source.data(), 120000), 120000);
            // Once the pipe is empty the copy has taken all of it, however
            // loaded the machine; the pause lets it show the dots for it.
            int unread = 1;
            for (int tries = 0; tries < 3000 && ioctl(end, FIONREAD, &unread) == 0 && unread > 0;
                 ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(child, signal_number);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!gone(child) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            close(end);
        });
        RunResult result = run("q\n5\n16\n17\n");
        writer.join();
        EXPECT_EQ(result.status.signal, signal_number);
        EXPECT_EQ(result.out, test::range_dialogue(101));
        EXPECT_TRUE(starts_with(
            result.err,
            test::sample_progress(16, "q:\\VX05_PCM\\0520.MUS", "oze_016.wav", 1000) +
                "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ........ok.\n"
                "size = 400000 byte\n\nwriting file oze_017.wav ..."))
            << result.err;
        EXPECT_EQ(test::folder_entries(work.path),
                  (std::vector<std::string>{"oze_016.wav", "oze_017.wav"}));
        EXPECT_EQ(output("oze_016.wav"), test::wave_bytes(test::counting_bytes(1000)));
        EXPECT_EQ(output("oze_017.wav"), earlier);
    }
}

}  // namespace
