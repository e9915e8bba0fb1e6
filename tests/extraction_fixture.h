// The fixtures of the end-to-end tests of vxtract: the built program driven
// as a user drives it, in a temporary current directory, over a small disc
// made for the test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/plain_text.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace fs = std::filesystem;

class Extraction : public testing::Test {
  protected:
    test::RunResult run(const std::string& input, const std::vector<std::string>& arguments = {}) {
        return test::run_vxtract(input, work.path, disc.path, arguments);
    }
    // A disc file below the disc's root, such as "VX05_PCM/0521.MUS".
    void put(const std::string& relative, const std::string& bytes) {
        test::write_file(disc.path / relative, bytes);
    }
    // A disc file of zeros that takes no disk.
    void put_sparse(const std::string& relative, off_t size) {
        fs::create_directories((disc.path / relative).parent_path());
        int file = open((disc.path / relative).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(ftruncate(file, size), 0);
        close(file);
    }
    std::string output(const std::string& name) { return test::read_file(work.path / name); }
    // vxtract run as run() runs it, through a shell that first writes its
    // process id, which stays the program's through exec (through Wine's
    // too); `during` gets that id on a thread of its own while the run lasts,
    // or -1 when none came. `more` adds to the environment.
    test::RunResult run_watched(const std::string& input, const std::function<void(int)>& during,
                                const test::Environment& more = {}) {
        test::TempDir ids;
        const fs::path id_file = ids.path / "vxtract.pid";
        std::vector<std::string> arguments{
            "-c", "echo $$ >\"$0.part\" && mv \"$0.part\" \"$0\" && exec \"$@\"", id_file.string()};
        for (const std::string& word : test::vxtract_command()) {
            arguments.push_back(word);
        }
        std::thread watcher([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!fs::exists(id_file) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const std::string id = fs::exists(id_file) ? test::read_file(id_file) : "";
            during(id.empty() ? -1 : std::stoi(id));
        });
        test::Environment environment = test::vxtract_environment(disc.path);
        environment.insert(more.begin(), more.end());
        test::RunResult result =
            test::run_program("/bin/sh", arguments, input, work.path, environment);
        watcher.join();
        result.out = test::from_host_line_ends(result.out);
        result.err = test::from_host_line_ends(result.err);
        return result;
    }
    // Waits until the process (by default the one whose current folder is
    // the work folder) writes a file there that holds at least `bytes`: the
    // WAVE file on its way, with no name or under a temporary one. False when
    // that did not happen within a minute or the process ended first.
    bool wait_until_writing(int process = -1, std::uintmax_t bytes = 0) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const int id = process > 0 ? process : test::process_in_folder(work.path);
            std::error_code error;
            const fs::path descriptors = fs::path("/proc") / std::to_string(id) / "fd";
            for (const auto& entry : fs::directory_iterator(descriptors, error)) {
                std::error_code ignored;
                if (fs::read_symlink(entry.path(), ignored).parent_path() == work.path &&
                    fs::file_size(entry.path(), ignored) >= bytes && !ignored) {
                    return true;
                }
            }
            // Under Wine the server may hold the file; its temporary name shows.
            for (const auto& entry : fs::directory_iterator(work.path, error)) {
                std::error_code ignored;
                if (starts_with(entry.path().filename().string(), ".vxtract-") &&
                    fs::file_size(entry.path(), ignored) >= bytes && !ignored) {
                    return true;
                }
            }
            if (process > 0 && gone(process)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The disc's root and a file on it as the program names them: under Wine
    // the disc is drive Q itself.
    std::string shown_root() const { return test::under_wine() ? "q:\\" : disc.path.string(); }
    std::string shown_disc_file(std::string relative) const {
        if (!test::under_wine()) {
            return (disc.path / relative).string();
        }
        std::replace(relative.begin(), relative.end(), '/', '\\');
        return "q:\\" + relative;
    }
    // The run of category 5's number 17 ended in the size probe with `message`
    // and its explanation, before any WAVE file was begun.
    void expect_ended_in_probe(const test::RunResult& result, const std::string& message,
                               const std::string& disc_path, const test::Explained& explained,
                               const std::string& probe_dots = "") {
        EXPECT_EQ(result.out, test::range_dialogue(101) + message + disc_path + "\n");
        test::expect_explained(
            result.err, "\n-- No.17 -- file name = " + disc_path + "\ncheckig size ." + probe_dots,
            explained);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(test::folder_entries(work.path).empty());
    }
    // The run of category 5's number 17, from q:\VX05_PCM\0521.MUS, passed its
    // size probe and ended in the copy with `message` after the copy's dots,
    // and left no file, under its name or any other.
    void expect_ended_in_copy(const test::RunResult& result, const std::string& message,
                              const std::string& probe_dots, const std::string& size,
                              const std::string& copy_dots, const test::Explained& explained) {
        EXPECT_EQ(result.out, test::range_dialogue(101) + message);
        test::expect_explained(result.err,
                               "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ." +
                                   probe_dots + "ok.\nsize = " + size +
                                   " byte\n\nwriting file oze_017.wav ." + copy_dots,
                               explained);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(test::folder_entries(work.path).empty());
    }
    // Ended, or ended and not yet waited for.
    static bool gone(int process) {
        const std::string status =
            test::read_file(fs::path("/proc") / std::to_string(process) / "status");
        return kill(process, 0) != 0 || status.find("State:\tZ") != std::string::npos;
    }
    std::string not_on_disc(const std::string& relative) const {
        return relative + " is not in " + shown_root();
    }

    test::TempDir disc;
    test::TempDir work;
};

// A named pipe stands for a disc file that changes between the size probe and
// the copy: the test writes what each of the two readings finds.
class ChangingDiscFile : public Extraction {
  protected:
    void SetUp() override {
        if (test::under_wine()) {
            GTEST_SKIP() << "Wine does not read a named pipe as a file";
        }
        fs::create_directories(disc.path / "VX05_PCM");
        fifo = disc.path / "VX05_PCM" / "0521.MUS";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    }
    // Blocks until the program opens the file, then gives it `bytes` and closes.
    void serve(const std::string& bytes, bool remove_before_closing = false) {
        int end = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(end, 0);
        ASSERT_EQ(write(end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (remove_before_closing) {
            fs::remove(fifo);
        }
        close(end);
    }
    fs::path fifo;
};
