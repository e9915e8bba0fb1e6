// What vxtract and vxtract-whole-disc trust, driven as a user runs them: a
// sheet from a download names a share or a device, a program of the right
// name lies in the current folder, Ctrl-C comes while an open waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/plain_text.h"
#include "tests/image/image_fixture.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;
using test::RunResult;

// Both samples of category 5 that the fixture's VX05_PCM holds.
const std::string two_samples = "q\n5\n17\n18\n";

RunResult run_command(const std::vector<std::string>& command, const std::string& input,
                      const fs::path& folder, const test::Environment& environment) {
    return test::run_program(command[0], {command.begin() + 1, command.end()}, input, folder,
                             environment);
}

// Wine's own lines among a program's standard error ("0024:trace:file:..."),
// which come between the program's writes, also inside one of its lines.
struct SplitErr {
    std::string program;            // vxtract's own text
    std::vector<std::string> wine;  // Wine's debug lines
};
SplitErr split_err(const std::string& err) {
    static const std::regex wine_line("[0-9a-f]{4,8}:(trace|fixme|err|warn):[^\n]*\n");
    SplitErr split;
    std::size_t taken = 0;
    for (auto match = std::sregex_iterator(err.begin(), err.end(), wine_line);
         match != std::sregex_iterator(); ++match) {
        split.program += err.substr(taken, static_cast<std::size_t>(match->position()) - taken);
        split.wine.push_back(match->str());
        taken = static_cast<std::size_t>(match->position() + match->length());
    }
    split.program = test::from_host_line_ends(split.program + err.substr(taken));
    return split;
}

class SheetFromADownload : public testing::Test {
  protected:
    void SetUp() override {
        image_test::write_file(images.path / "small.iso", image_test::fixture_iso("--norock"));
    }
    fs::path sheet_naming(const std::string& name) {
        const fs::path sheet = images.path / "Game.cue";
        test::write_file(
            sheet,
            "FILE \"" + name + "\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n");
        return sheet;
    }
    // vxtract on the sheet, with Wine's calls on files traced under Wine.
    RunResult run_on_sheet(const std::string& name, const fs::path& folder) {
        test::Environment environment = test::vxtract_environment_for_root(sheet_naming(name));
        if (test::under_wine()) {
            environment["WINEDEBUG"] = "-all,+file";
        }
        return run_command(test::vxtract_command(), two_samples, folder, environment);
    }
    test::TempDir images;
};

// The forms of a share's and a device's names that a sheet may write; each
// ends in the name of the image beside the sheet.
struct FarName {
    const char* name;
    const char* written;
};
const FarName far_names[] = {
    {"share", "\\\\trustnas\\rips\\small.iso"},
    {"share_with_slashes", "//trustnas/rips/small.iso"},
    {"webdav", "\\\\trustnas@SSL@443\\dav\\small.iso"},
    {"extended_share", "\\\\?\\UNC\\trustnas\\rips\\small.iso"},
    {"system_share", "\\??\\UNC\\trustnas\\rips\\small.iso"},
    {"pipe", "\\\\.\\pipe\\trustnas\\small.iso"},
    {"device_namespace", "\\\\?\\GLOBALROOT\\Device\\trustnas\\small.iso"},
};

class FarNames : public SheetFromADownload, public testing::WithParamInterface<FarName> {};

// The run is the one of a sheet that names the image beside it; under Wine
// no call on files names the share or the device, while the image beside the
// sheet is opened by its name.
TEST_P(FarNames, AreNeverLookedUpAndTheFileBesideTheSheetIsRead) {
    test::TempDir plain_work;
    const RunResult plain = run_on_sheet("small.iso", plain_work.path);
    ASSERT_EQ(plain.status, 1);
    test::TempDir far_work;
    const RunResult far = run_on_sheet(GetParam().written, far_work.path);
    const SplitErr far_err = split_err(far.err);
    const SplitErr plain_err = split_err(plain.err);
    EXPECT_EQ(far.status, plain.status);
    EXPECT_EQ(far.out, plain.out);
    EXPECT_EQ(far_err.program, plain_err.program);
    EXPECT_EQ(test::folder_entries(far_work.path), test::folder_entries(plain_work.path));
    EXPECT_EQ(test::folder_entries(far_work.path),
              (std::vector<std::string>{"oze_017.wav", "oze_018.wav"}));
    if (test::under_wine()) {
        bool opened_beside = false;
        for (const std::string& line : far_err.wine) {
            EXPECT_EQ(line.find("trustnas"), std::string::npos) << line;
            opened_beside = opened_beside || (line.find("CreateFileW") != std::string::npos &&
                                              line.find("small.iso") != std::string::npos);
        }
        EXPECT_TRUE(opened_beside) << "the trace shows no CreateFileW of small.iso";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, FarNames, testing::ValuesIn(far_names),
                         [](const testing::TestParamInfo<FarName>& info) {
                             return std::string(info.param.name);
                         });

// A device with nothing of its name beside the sheet: on Windows the line
// says that the name was not followed, and no call on files names it; on
// POSIX such a name is only a relative path of odd names, not there.
TEST_F(SheetFromADownload, DeviceNameWithNothingBesideItIsNotFollowed) {
    struct Case {
        const char* written;
        const char* device;  // as a traced call would name it
    };
    for (const Case& c : {Case{"\\\\.\\PhysicalDrive0", "PhysicalDrive0"}, Case{"COM1", "COM1"},
                          Case{"rips\\nul.iso", "nul.iso"}}) {
        SCOPED_TRACE(c.written);
        test::TempDir work;
        const RunResult result = run_on_sheet(c.written, work.path);
        const SplitErr err = split_err(result.err);
        EXPECT_EQ(result.status, 1);
        const std::string sheet = test::host_path(images.path / "Game.cue");
        const std::string why =
            test::under_wine()
                ? " is a network or device name, which vxtract never follows from a sheet, and "
                  "no file of its last name is beside the sheet; put the data file beside the "
                  "sheet, or set VXTRACT_DRIVE_Q to the image itself\n"
                : " does not exist; set VXTRACT_DRIVE_Q to the disc's folder, image or device\n";
        EXPECT_TRUE(
            ends_with(err.program,
                      "drive q: " + sheet + " is a CUE sheet whose data file " + c.written + why))
            << err.program;
        // A file of the device's last name may be looked for beside the
        // sheet, nowhere else.
        const std::string beside = images.path.filename().string();
        for (const std::string& line : err.wine) {
            EXPECT_TRUE(line.find(c.device) == std::string::npos ||
                        line.find(beside) != std::string::npos)
                << line;
        }
        EXPECT_TRUE(test::folder_entries(work.path).empty());
    }
}

// A vxtract in the current folder and in a folder below it, reached by an
// empty and a relative entry of PATH (Wine's PATH begins with ";" where
// WINEPATH is empty), is never run: with none beside the program and none in
// PATH's absolute folders, no vxtract is found.
TEST(ProgramSearch, PlantedVxtractInTheCurrentFolderNeverRuns) {
    test::TempDir work;
    const fs::path beside = work.path / "tools";
    const std::string whole_disc = test::whole_disc_command().back();
    const fs::path program = beside / fs::path(whole_disc).filename();
    fs::create_directories(beside);
    fs::copy_file(whole_disc, program);
    const fs::path marks = work.path / "marks";
    const std::string planted_name = test::under_wine() ? "vxtract.exe" : "vxtract";
    for (const fs::path& folder : {work.path, work.path / "relative"}) {
        fs::create_directories(folder);
        if (test::under_wine()) {
            // A real vxtract.exe, which would start the runs.
            fs::copy_file(test::vxtract_command().back(), folder / planted_name);
        } else {
            test::write_file(folder / planted_name, "#!/bin/sh\necho ran >>" + marks.string() +
                                                        "\nexec " LINUX_VXTRACT "\n");
            fs::permissions(folder / planted_name, fs::perms::owner_all);
        }
    }
    const fs::path empty = work.path / "empty";
    fs::create_directory(empty);
    const fs::path output = work.path / "out";
    std::vector<std::string> command = test::whole_disc_command();
    command.back() = test::host_path(program);
    command.push_back("q");
    command.push_back(test::host_path(output));
    test::Environment environment =
        test::under_wine()
            ? test::vxtract_environment(work.path / "no-disc")
            : test::Environment{{"VXTRACT_DRIVE_Q", (work.path / "no-disc").string()}};
    environment["VXTRACT"] = std::nullopt;
    if (test::under_wine()) {
        environment["WINEPATH"] = ";relative;";
    } else {
        environment["PATH"] = ":relative:" + empty.string() + ":";
    }
    const RunResult result = run_command(command, "", work.path, environment);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(test::from_host_line_ends(result.err),
              "vxtract-whole-disc: " + planted_name + " is neither beside this program (in " +
                  test::host_path(beside) + ") nor on PATH; set VXTRACT to it\n");
    EXPECT_FALSE(fs::exists(marks));
    EXPECT_FALSE(fs::exists(output));
}

// Ctrl-C while the open of a disc file waits (a FIFO with no writer stands
// for a hung network or FUSE mount): the run ends as SIGINT ends a program,
// with no failure message before it.
TEST(Interruption, CtrlCWhileAnOpenWaitsEndsTheRunWithoutAFailure) {
    if (test::under_wine()) {
        GTEST_SKIP() << "a FIFO on Wine's drive Z opens at once";
    }
    test::TempDir disc;
    test::TempDir work;
    const fs::path waiting = disc.path / "VX05_PCM" / "0521.MUS";
    fs::create_directories(waiting.parent_path());
    ASSERT_EQ(mkfifo(waiting.c_str(), 0600), 0);
    std::thread interrupter([&] {
        // The open waits once the process sits in it: its syscall is openat.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int process = -1;
        while (std::chrono::steady_clock::now() < deadline) {
            process = test::process_in_folder(work.path);
            std::ifstream syscall("/proc/" + std::to_string(process) + "/syscall");
            std::string number;
            if (process > 0 && syscall >> number && (number == "257" || number == "2")) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GT(process, 0);
        // Time for the open to be well inside its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(process, SIGINT);
    });
    const RunResult result = test::run_vxtract("q\n5\n17\n17\n", work.path, disc.path);
    interrupter.join();
    EXPECT_EQ(result.status.signal, SIGINT);
    EXPECT_EQ(result.out.find("file not found"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("cannot"), std::string::npos) << result.err;
    EXPECT_TRUE(test::folder_entries(work.path).empty());
}

// The process ids that a wrapper wrote, one a line.
std::vector<int> ids_in(const fs::path& file) {
    std::vector<int> ids;
    std::istringstream lines(test::read_file(file));
    for (int id = 0; lines >> id;) {
        ids.push_back(id);
    }
    return ids;
}

bool is_running(int id) {
    return kill(id, 0) == 0;
}

class ForeignChild : public testing::Test {
  protected:
    void SetUp() override {
        if (test::under_wine()) {
            GTEST_SKIP() << "the child is a shell script";
        }
    }
    void TearDown() override {
        // What the wrappers started ends by its id, whatever the test saw;
        // an id whose sleep has ended may already be another process's.
        for (int id : ids_in(ids)) {
            const std::string command = test::read_file("/proc/" + std::to_string(id) + "/cmdline");
            if (command == std::string("sleep\0"
                                       "60\0",
                                       9)) {
                kill(id, SIGKILL);
            }
        }
    }
    // VXTRACT as a shell script of `body`.
    test::Environment with_wrapper(const std::string& body) {
        const fs::path wrapper = work.path / "wrapper";
        test::write_file(wrapper, "#!/bin/sh\n" + body);
        fs::permissions(wrapper, fs::perms::owner_all);
        return {{"VXTRACT", wrapper.string()}, {"VXTRACT_DRIVE_Q", work.path.string()}};
    }
    test::TempDir work;
    const fs::path ids = work.path / "ids";
    const fs::path output = work.path / "out";
};

// A wrapper that leaves a process behind holding the pipe, and writes escape
// sequences: each run ends when the wrapper does, and what it said is shown
// with its control characters as "?".
TEST_F(ForeignChild, RunEndsWithTheChildAndItsWordsShowNoControls) {
    const test::Environment environment =
        with_wrapper("sleep 60 &\necho $! >>" + ids.string() +
                     "\nprintf 'bad \\033[2J\\033]0;title\\007 words\\n'\nexit 3\n");
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = test::run_program(test::whole_disc_command().back(),
                                               {"q", output.string()}, "", work.path, environment);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out.find('\033'), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('\007'), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("bad ?[2J?]0;title? words"), std::string::npos) << result.out;
    EXPECT_EQ(ids_in(ids).size(), 23U);
}

// Ctrl-C reaches what the child started: a wrapper's sleep ends with it, and
// so does the run, at once.
TEST_F(ForeignChild, CtrlCEndsTheChildsWholeProcessGroup) {
    const test::Environment environment =
        with_wrapper("sh -c 'echo $$ >>" + ids.string() + "; exec sleep 60'\n");
    std::thread interrupter([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ids_in(ids).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const int program = test::process_in_folder(work.path);
        ASSERT_GT(program, 0);
        kill(program, SIGINT);
    });
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = test::run_program(test::whole_disc_command().back(),
                                               {"q", output.string()}, "", work.path, environment);
    interrupter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(result.status.signal, SIGINT) << result.out;
    const std::vector<int> started = ids_in(ids);
    ASSERT_EQ(started.size(), 1U);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (is_running(started[0]) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(is_running(started[0]));
}

}  // namespace
