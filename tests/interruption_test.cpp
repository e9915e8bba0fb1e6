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

// On Windows the WAVE file being written is marked for deletion on its last
// close until it is whole: a process killed outright leaves none.
TEST_F(Extraction, ProgramKilledMidCopyLeavesNoFileOnWindows) {
    if (!test::under_wine()) {
        GTEST_SKIP() << "a POSIX program cannot outlive SIGKILL to remove its file";
    }
    put_sparse("VX05_PCM/0521.MUS", off_t{600} << 20);
    const fs::path wave = work.path / "oze_017.wav";
    // The shell writes its process id and becomes the program, whose id that
    // stays through Wine's own exec: the test kills what it started.
    test::TempDir ids;
    const fs::path id_file = ids.path / "vxtract.pid";
    std::vector<std::string> arguments{"-c", "echo $$ >\"$0\"; exec \"$@\"", id_file.string()};
    for (const std::string& word : test::vxtract_command()) {
        arguments.push_back(word);
    }
    std::thread killer([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code error;
        while (!(fs::exists(wave) && fs::file_size(wave, error) > 0) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::string id = test::read_file(id_file);
        ASSERT_FALSE(id.empty());
        kill(std::stoi(id), SIGKILL);
    });
    RunResult result = test::run_program("/bin/sh", arguments, "q\n5\n17\n17\n", work.path,
                                         test::vxtract_environment(disc.path));
    killer.join();
    EXPECT_EQ(result.status.signal, SIGKILL);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::exists(wave) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(fs::exists(wave));
}

// Ctrl-C in the middle of a large sample: the WAVE file being written goes,
// the one before it stays whole, what was written to the redirected streams
// reaches them, and the run ends as SIGINT ends a program.
TEST_F(ChangingDiscFile, InterruptionMidCopyRemovesTheFileBeingWritten) {
    put("VX05_PCM/0520.MUS", test::counting_bytes(1000));
    const std::string source = test::counting_bytes(400000);
    std::thread writer([&] {
        serve(source);
        // The copy: a part of the file, then the signal while the rest is awaited.
        const int child = test::wait_until_open(work.path, work.path / "oze_017.wav");
        ASSERT_GT(child, 0);
        int end = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(end, 0);
        ASSERT_EQ(write(end, source.data(), 120000), 120000);
        // Once the pipe is empty the copy has taken all of it, however loaded
        // the machine; the pause lets it show the dots for it.
        int unread = 1;
        for (int tries = 0; tries < 3000 && ioctl(end, FIONREAD, &unread) == 0 && unread > 0;
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(child, SIGINT);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (kill(child, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(end);
    });
    RunResult result = run("q\n5\n16\n17\n");
    writer.join();
    EXPECT_EQ(result.status.signal, SIGINT);
    EXPECT_EQ(result.out, test::range_dialogue(101));
    EXPECT_TRUE(starts_with(
        result.err,
        test::sample_progress(16, "q:\\VX05_PCM\\0520.MUS", "oze_016.wav", 1000) +
            "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ........ok.\n"
            "size = 400000 byte\n\nwriting file oze_017.wav ..."))
        << result.err;
    EXPECT_EQ(test::folder_entries(work.path), std::vector<std::string>{"oze_016.wav"});
    EXPECT_EQ(output("oze_016.wav"), test::wave_bytes(test::counting_bytes(1000)));
}

}  // namespace
