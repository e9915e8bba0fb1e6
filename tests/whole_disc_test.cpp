// vxtract-whole-disc driven as a user runs it, natively and as the Windows
// build under Wine driving vxtract.exe: the demo disc against the same runs of
// vxtract by hand, a relative drive path, a file missing mid-disc, a root that
// cannot be used, output folders that cannot be written, a full disk, the
// progress bar, Ctrl-C and the command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/plain_text.h"
#include "tests/pty.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace {

namespace fs = std::filesystem;
using test::RunResult;

// The 23 runs over the disc, in order, with the counts of the catalogue as the
// disc's documentation gives them.
struct DiscRun {
    std::string_view label;
    std::string_view log;
    std::string_view answers;  // after the drive letter
    int files;
};
constexpr DiscRun disc_runs[] = {
    {"00-tavira", "00-tavira", "0 1 115", 115},  {"01-pelune", "01-pelune", "1 1 114", 114},
    {"02-bisse", "02-bisse", "2 1 124", 124},    {"03-lufa", "03-lufa", "3 1 165", 165},
    {"04-kesiro", "04-kesiro", "4 1 127", 127},  {"05-oze", "05-oze", "5 1 101", 101},
    {"06-sanoha", "06-sanoha", "6 1 182", 182},  {"07-dolka", "07-dolka", "7 1 107", 107},
    {"08-maou", "08-maou", "8 1 59", 59},        {"09-yosei", "09-yosei", "9 1 292", 292},
    {"10-effect", "10-effect", "10 1 11", 11},   {"11-end", "11-end", "11 1 185", 185},
    {"12-opening", "12-opening", "12 1 18", 18}, {"13-omake 1", "13-omake-1", "13 1", 1},
    {"13-omake 2", "13-omake-2", "13 2", 1},     {"13-omake 3", "13-omake-3", "13 3", 1},
    {"13-omake 4", "13-omake-4", "13 4", 1},     {"13-omake 5", "13-omake-5", "13 5", 1},
    {"13-omake 6", "13-omake-6", "13 6", 1},     {"13-omake 7", "13-omake-7", "13 7", 1},
    {"13-omake 8", "13-omake-8", "13 8", 1},     {"13-omake 9", "13-omake-9", "13 9", 1},
    {"14-aisatu", "14-aisatu", "14 1 10", 10},
};
constexpr int all_files = 1619;
// The page and the playlists written beside the WAVE files.
const std::vector<std::string> page_files = {
    "00-tavira.m3u8", "01-pelune.m3u8", "02-bisse.m3u8",   "03-lufa.m3u8",  "04-kesiro.m3u8",
    "05-oze.m3u8",    "06-sanoha.m3u8", "07-dolka.m3u8",   "08-maou.m3u8",  "09-yosei.m3u8",
    "10-effect.m3u8", "11-end.m3u8",    "12-opening.m3u8", "13-omake.m3u8", "14-aisatu.m3u8",
    "index.html",     "whole-disc.m3u8"};
const std::string indent(17, ' ');

std::string run_line(const DiscRun& run, int files, const std::string& end) {
    std::string label(run.label);
    std::string count = std::to_string(files);
    return label + std::string(12 - label.size(), ' ') + " " + std::string(4 - count.size(), ' ') +
           count + " WAVE files  " + end + "\n";
}

std::string normal_lines() {
    std::string lines;
    for (const DiscRun& run : disc_runs) {
        lines += run_line(run, run.files, "normal end");
    }
    return lines;
}

bool is_digit(char character) {
    return character >= '0' && character <= '9';
}

// The time a summary line gives, such as "(0.3 s)", as "(T)".
std::string without_time(const std::string& text) {
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at + 1;
        while (end < text.size() && is_digit(text[end])) {
            ++end;
        }
        if (text[at] == '(' && end > at + 1 && text.compare(end, 1, ".") == 0 &&
            end + 1 < text.size() && is_digit(text[end + 1]) &&
            text.compare(end + 2, 3, " s)") == 0) {
            result += "(T)";
            at = end + 5;
        } else {
            result += text[at++];
        }
    }
    return result;
}

std::string make_program(const fs::path& path, const std::string& script) {
    test::write_file(path, "#!/bin/sh\n" + script);
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

class WholeDisc : public testing::Test {
  protected:
    // Drive Q is the folder, image or device `root`.
    RunResult run_on(const fs::path& root, const test::Environment& extra = {}) {
        return run_with({"q", test::host_path(output)}, root, extra);
    }
    RunResult run_with(const std::vector<std::string>& arguments, const fs::path& root,
                       const test::Environment& extra = {}) {
        test::Environment environment = test::vxtract_environment_for_root(root);
        environment["LC_ALL"] = "C.UTF-8";
        environment["VXTRACT"] = std::nullopt;
        for (const auto& [name, value] : extra) {
            environment[name] = value;
        }
        return test::run_whole_disc(arguments, work.path, environment);
    }

    std::string summary(int files, const std::string& end) const {
        return std::to_string(std::size(disc_runs)) + " runs, " + std::to_string(files) +
               " WAVE files in " + test::host_path(output) + "; " + end + " (T).\n";
    }

    // Whatever a failed start may have left in the work folder.
    std::vector<std::string> left_in_work() const { return test::folder_entries(work.path); }

    test::TempDir work;
    fs::path output = work.path / "voices";
};

// The demo disc: every run ends normally, and the 1619 WAVE files are those
// that the 23 runs of vxtract by hand write, in a folder whose name has a
// blank, Japanese and an emoji.
TEST_F(WholeDisc, DemoDiscIsTheSameAsTheRunsByHand) {
    output = work.path / "声 のフォルダ 🎤" / "voices";
    RunResult result = run_on(DEMO_DISC);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(without_time(result.out),
              normal_lines() + summary(all_files, "every run ended normally"));
    EXPECT_EQ(result.err, "");

    test::TempDir by_hand;
    std::vector<std::string> logs;
    for (const DiscRun& run : disc_runs) {
        std::string answers = "q " + std::string(run.answers) + "\n";
        RunResult hand = test::run_program(LINUX_VXTRACT, {}, answers, by_hand.path,
                                           {{"VXTRACT_DRIVE_Q", DEMO_DISC}});
        ASSERT_EQ(hand.status, 1);
        logs.push_back(std::string(run.log) + ".log");
    }
    std::vector<std::string> waves = test::folder_entries(by_hand.path);
    ASSERT_EQ(waves.size(), static_cast<std::size_t>(all_files));
    std::vector<std::string> expected = waves;
    expected.push_back("logs");
    expected.insert(expected.end(), page_files.begin(), page_files.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(test::folder_entries(output), expected);
    ASSERT_EQ(test::folder_entries(output / "logs"), logs);
    int differing = 0;
    for (const std::string& wave : waves) {
        differing += test::read_file(output / wave) != test::read_file(by_hand.path / wave);
    }
    EXPECT_EQ(differing, 0);
    // Each log holds the run's dialogue and progress, to its last "done.".
    for (const std::string& log : logs) {
        SCOPED_TRACE(log);
        std::string text = test::from_host_line_ends(test::read_file(output / "logs" / log));
        EXPECT_TRUE(starts_with(text, test::drive_prompt));
        EXPECT_TRUE(ends_with(text, "done.\n"));
    }
}

// The drive variable and VXTRACT relative to the folder the command runs in,
// which is not the folder where the runs happen.
TEST_F(WholeDisc, RelativePathsAreTakenFromTheCommandsFolder) {
    fs::create_directory_symlink(DEMO_DISC, work.path / "disc");
    test::Environment relative{{"VXTRACT_DRIVE_Q", test::host_path("./disc")}};
    if (!test::under_wine()) {
        make_program(work.path / "bin" / "vxtract", "exec " LINUX_VXTRACT "\n");
        relative["VXTRACT"] = "bin/vxtract";
    }
    output = "voices";
    RunResult result = run_on("unused", relative);
    EXPECT_EQ(result.status, 0) << result.err;
    output = work.path / "voices";
    EXPECT_EQ(without_time(result.out),
              normal_lines() + summary(all_files, "every run ended normally"));
}

// The drive variable as users write it: in double quotes, as cmd's set and
// Explorer's "Copy as path" give it, and relative, from a leading ~, to the
// home folder; the runs, which happen elsewhere, read the same disc.
TEST_F(WholeDisc, DriveVariableInQuotesOrFromTheHomeFolder) {
    fs::create_directory_symlink(DEMO_DISC, work.path / "disc");
    const std::string home_variable = test::under_wine() ? "USERPROFILE" : "HOME";
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"quoted", "\"" + test::host_path(work.path / "disc") + "\""},
        {"home", test::under_wine() ? "~\\disc" : "~/disc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Wine gives a program its own profile folder, whatever USERPROFILE says.
        if (test::under_wine() && std::string(c.name) == "home") {
            continue;
        }
        fs::remove_all(output);
        RunResult result = run_on(
            "unused", {{"VXTRACT_DRIVE_Q", c.value}, {home_variable, test::host_path(work.path)}});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(without_time(result.out),
                  normal_lines() + summary(all_files, "every run ended normally"));
    }
}

// One sample missing and the next one unreadable (a file that opens on both
// hosts and fails at its first read): each costs its own file only, the run
// going on at the next sample, and the summary names both.
TEST_F(WholeDisc, MissingAndDamagedSamplesCostOneFileEach) {
    test::TempDir disc;
    fs::copy(DEMO_DISC, disc.path, fs::copy_options::recursive);
    // Samples 17 and 18 of category 5.
    ASSERT_TRUE(fs::remove(disc.path / "VX05_PCM" / "0521.MUS"));
    ASSERT_TRUE(fs::remove(disc.path / "VX05_PCM" / "0522.MUS"));
    fs::create_symlink("/proc/self/mem", disc.path / "VX05_PCM" / "0522.MUS");
    RunResult result = run_on(disc.path);
    EXPECT_EQ(result.status, 1);
    const std::string missing = "file not found q:\\VX05_PCM\\0521.MUS";
    const std::string missing_why = "VX05_PCM/0521.MUS is not in " + test::host_path(disc.path);
    const std::string damaged = "file read error q:\\VX05_PCM\\0522.MUS";
    const std::string damaged_why =
        "cannot read " + test::host_path(disc.path / "VX05_PCM" / "0522.MUS") + ": ";
    std::string out = without_time(result.out);
    std::string lines;
    for (const DiscRun& run : disc_runs) {
        lines += run.label == "05-oze" ? run_line(run, 99, "2 samples not written") + indent +
                                             missing + "\n" + indent + missing_why + "\n" + indent +
                                             damaged + "\n" + indent + damaged_why
                                       : run_line(run, run.files, "normal end");
        if (run.label == "05-oze") {
            ASSERT_TRUE(starts_with(out, lines)) << out;
            out.erase(0, out.find('\n', lines.size()) + 1);
            lines.clear();
        }
    }
    EXPECT_EQ(out, lines + "23 runs, 1617 WAVE files in " + test::host_path(output) +
                       "; 2 samples not written, see the logs (T).\n"
                       "not written: oze_017.wav  " +
                       missing + "\n" + indent + missing_why + "\nnot written: oze_018.wav  " +
                       damaged + "\n" + indent + damaged_why + out.substr(out.rfind(": ") + 2));
    EXPECT_TRUE(ends_with(out, "\n"));
    EXPECT_TRUE(fs::exists(output / "oze_016.wav"));
    EXPECT_FALSE(fs::exists(output / "oze_017.wav"));
    EXPECT_FALSE(fs::exists(output / "oze_018.wav"));
    EXPECT_TRUE(fs::exists(output / "oze_019.wav"));
    EXPECT_TRUE(fs::exists(output / "oze_101.wav"));
    EXPECT_EQ(test::folder_entries(output).size(), 1617U + 1U + page_files.size());
    // The one log holds the three runs of the category.
    std::string log = test::read_file(output / "logs" / "05-oze.log");
    EXPECT_NE(log.find("0521.MUS"), std::string::npos);
    EXPECT_NE(log.find("oze_101.wav"), std::string::npos);
}

// The first run meets a root that cannot be used: one run, its explanation,
// status 2.
TEST_F(WholeDisc, UnusableRootStopsAfterTheFirstRun) {
    fs::path root = work.path / "no-disc";
    RunResult result = run_on(root);
    EXPECT_EQ(result.status, 2);
    std::string expected = run_line(disc_runs[0], 0, "file not found q:\\VX00_PCM\\000C.MUS");
    ASSERT_TRUE(starts_with(result.out, expected)) << result.out;
    std::string explanation = result.out.substr(expected.size());
    EXPECT_TRUE(starts_with(explanation, indent + "drive q: ")) << explanation;
    EXPECT_NE(explanation.find("set VXTRACT_DRIVE_Q"), std::string::npos);
    EXPECT_TRUE(
        ends_with(explanation, "\nstopped: drive q cannot be used, so no run can read it.\n"))
        << explanation;
    // Neither the first run's log nor the folders made for it stay.
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(left_in_work().empty());
}

// vxtract's explanation line of a root whose path is Japanese, relayed in
// the same encoding as the program's other lines (UTF-8 here), not in
// vxtract's own Shift_JIS.
TEST_F(WholeDisc, RelayedLineOfAJapanesePathReadsAsWritten) {
    const fs::path root = work.path / "ゲーム (日本)" / "Game (Japan).cue";
    fs::create_directories(root.parent_path());
    test::write_file(root,
                     "FILE \"Game (Japan).bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                     "    INDEX 01 00:00:00\n");
    RunResult result = run_on(root);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.out.find(indent + "drive q: " + test::host_path(root) +
                              " is a CUE sheet whose data file Game (Japan).bin does not exist"),
              std::string::npos)
        << result.out;
}

// An output folder longer than Windows' 260 characters: the files go into it,
// or, where the host cannot give vxtract a current folder that long, the
// program refuses before the first run, with status 2; no file lands
// anywhere else.
TEST_F(WholeDisc, OutputFolderPastWindowsLimitHoldsTheFilesOrIsRefused) {
    output = work.path / std::string(120, 'a') / std::string(120, 'b') / "voices";
    ASSERT_GT(test::host_path(output).size(), 260U);
    RunResult result = run_on(DEMO_DISC);
    const auto waves_below = [](const fs::path& folder) {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            count += entry.path().extension() == ".wav" ? 1 : 0;
        }
        return count;
    };
    if (result.status == 0) {
        EXPECT_EQ(waves_below(output), static_cast<std::size_t>(all_files));
    } else {
        EXPECT_EQ(result.status, 2) << result.out << result.err;
        EXPECT_NE(result.err.find("vxtract-whole-disc: "), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(output / "logs"));
    }
    EXPECT_EQ(waves_below(work.path),
              result.status == 0 ? static_cast<std::size_t>(all_files) : 0U);
}

// A folder that cannot be written: nothing is made, nothing runs, one line.
TEST_F(WholeDisc, OutputFolderThatCannotBeWritten) {
    fs::path locked = work.path / "locked";
    fs::create_directory(locked);
    bool mounted =
        geteuid() == 0 && mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
    if (!mounted) {
        if (geteuid() == 0) {
            GTEST_SKIP() << "as root a read-only tmpfs is needed, and mounting one failed: "
                         << std::strerror(errno);
        }
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    for (const fs::path& target : {locked / "new" / "voices", locked}) {
        SCOPED_TRACE(target);
        output = target;
        RunResult result = run_on(DEMO_DISC);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(
            starts_with(result.err, "vxtract-whole-disc: cannot write in the output folder " +
                                        test::host_path(target) + ": "))
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(test::folder_entries(locked).empty());
    }
    if (mounted) {
        umount2(locked.c_str(), MNT_DETACH);
    }
}

// The disk fills up in the middle of the disc: the run that met it ends with
// vxtract's write message, and no run comes after it.
TEST_F(WholeDisc, FullDiskStopsTheRuns) {
    if (test::under_wine()) {
        GTEST_SKIP() << "the native program's test covers the full disk";
    }
    fs::create_directory(output);
    if (mount("tmpfs", output.c_str(), "tmpfs", 0, "size=12m") != 0) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    RunResult result = run_on(DEMO_DISC);
    std::vector<std::string> left = test::folder_entries(output / "logs");
    umount2(output.c_str(), MNT_DETACH);
    EXPECT_EQ(result.status, 1);
    // Whichever write meets the full disk first, vxtract's or the log's.
    std::string out = without_time(result.out);
    std::size_t stop = out.rfind("\nstopped after ");
    ASSERT_NE(stop, std::string::npos) << out;
    std::string stop_line = out.substr(stop + 1);
    std::string last_run = stop_line.substr(14, stop_line.find(':') - 14);
    std::string reason = stop_line.substr(14 + last_run.size());
    EXPECT_TRUE(starts_with(reason, ": vxtract could not write a WAVE file, ") ||
                starts_with(reason, ": the output folder's disk is full, "))
        << stop_line;
    EXPECT_TRUE(ends_with(stop_line, " WAVE files in " + output.string() + " (T).\n")) << stop_line;
    EXPECT_TRUE(result.out.find("file write  errror ") != std::string::npos ||
                result.out.find("No space left on device") != std::string::npos)
        << result.out;
    std::string last_log = last_run + ".log";
    EXPECT_NE(std::find(left.begin(), left.end(), last_log), left.end());
    for (const std::string& name : left) {
        if (ends_with(name, ".log")) {
            EXPECT_LE(name, last_log);
        }
    }
}

TEST_F(WholeDisc, LogThatCannotBeWrittenIsReported) {
    fs::create_directories(output / "logs" / "05-oze.log");
    RunResult result = run_on(DEMO_DISC);
    EXPECT_EQ(result.status, 1);
    std::string expected_line = run_line(disc_runs[5], 101, "normal end") + indent +
                                "cannot write the log " +
                                test::host_path(output / "logs" / "05-oze.log") + ": ";
    EXPECT_NE(result.out.find(expected_line), std::string::npos) << result.out;
    EXPECT_TRUE(ends_with(without_time(result.out),
                          summary(all_files, "1 ended with a message, see the logs")));
    EXPECT_TRUE(fs::exists(output / "oze_101.wav"));
}

// What a run that vxtract did not end as it ends every run looks like.
TEST_F(WholeDisc, RunsThatEndOtherwiseAreReported) {
    if (test::under_wine()) {
        GTEST_SKIP() << "the stand-ins are shell scripts";
    }
    struct Case {
        std::string script;
        std::string end;
        int normal_runs;
        int files;
    };
    // The third answers each range's last number with 999, so that vxtract
    // rejects the range in Japanese, shown in the locale's UTF-8; the bonus
    // runs have no fourth answer and end normally.
    const Case cases[] = {
        {"kill -9 $$\n", "no output (killed by signal 9 (Killed))", 0, 0},
        {"cat >/dev/null; echo 'said something'; exit 0\n", "said something (status 0)", 0, 0},
        {"sed '4s/.*/999/' | " LINUX_VXTRACT "\n", "正しい範囲を指定して下さい。", 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string program = make_program(work.path / "stand-in", c.script);
        RunResult result = run_on(DEMO_DISC, {{"VXTRACT", program}});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(starts_with(result.out, run_line(disc_runs[0], 0, c.end))) << result.out;
        std::string ended = std::to_string(23 - c.normal_runs) + " ended with a message";
        EXPECT_TRUE(ends_with(without_time(result.out), summary(c.files, ended + ", see the logs")))
            << result.out;
    }
}

// Which vxtract runs: VXTRACT's, else the one beside the program, else the one
// on PATH; none of them, and nothing is made.
TEST_F(WholeDisc, FindsVxtractBesideItThenOnPath) {
    if (test::under_wine()) {
        GTEST_SKIP() << "the candidates are shell scripts";
    }
    fs::path marks = work.path / "marks";
    auto candidate = [&](const fs::path& path, const std::string& name) {
        return make_program(path,
                            "echo " + name + " >>" + marks.string() + "\nexec " LINUX_VXTRACT "\n");
    };
    fs::path beside = work.path / "beside";
    fs::create_directories(beside);
    fs::copy_file(WHOLE_DISC_BINARY, beside / "vxtract-whole-disc");
    std::string on_path = (work.path / "on-path").string();
    candidate(on_path + "/vxtract", "path");
    std::string chosen = candidate(work.path / "chosen", "chosen");
    struct Case {
        bool beside;
        bool chosen;
        const char* ran;
    };
    for (const Case& c :
         {Case{true, false, "beside"}, Case{false, false, "path"}, Case{true, true, "chosen"}}) {
        SCOPED_TRACE(c.ran);
        fs::remove(marks);
        fs::remove(beside / "vxtract");
        if (c.beside) {
            candidate(beside / "vxtract", "beside");
        }
        test::Environment environment{{"PATH", on_path + ":/usr/bin:/bin"}};
        if (c.chosen) {
            environment["VXTRACT"] = chosen;
        }
        environment["VXTRACT_DRIVE_Q"] = (work.path / "no-disc").string();
        RunResult result = test::run_program(beside / "vxtract-whole-disc", {"q", output.string()},
                                             "", work.path, environment);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(test::read_file(marks), std::string(c.ran) + "\n");
    }
    fs::remove_all(output);
    fs::remove(beside / "vxtract");
    // A PATH of an empty folder: the system's own folders may hold an
    // installed vxtract, as while the package's test runs.
    const fs::path empty = work.path / "empty";
    fs::create_directory(empty);
    RunResult result = test::run_program(beside / "vxtract-whole-disc", {"q", output.string()}, "",
                                         work.path, {{"PATH", empty.string()}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "vxtract-whole-disc: vxtract is neither beside this program (in " +
                              beside.string() + ") nor on PATH; set VXTRACT to it\n");
    EXPECT_FALSE(fs::exists(output));
}

// Both programs in a folder whose name has blanks, Japanese and an emoji, as
// an unpacked zip may be: vxtract beside the program still starts (on Windows
// through a command line quoted for CommandLineToArgvW).
TEST_F(WholeDisc, ProgramsInAFolderWithBlanksAndJapanese) {
    fs::path folder = work.path / "ツール 置き場 🎤";
    fs::create_directories(folder);
    std::vector<std::string> command = test::whole_disc_command();
    fs::path program = folder / fs::path(command.back()).filename();
    fs::copy_file(command.back(), program);
    fs::copy_file(VXTRACT_BINARY, folder / fs::path(VXTRACT_BINARY).filename());
    command.back() = program.string();
    fs::path root = work.path / "no-disc";
    test::Environment environment = test::vxtract_environment_for_root(root);
    environment["VXTRACT"] = std::nullopt;
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    arguments.insert(arguments.end(), {"q", test::host_path(output)});
    RunResult result = test::run_program(command.front(), arguments, "", work.path, environment);
    result.out = test::from_host_line_ends(result.out);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_TRUE(starts_with(
        result.out,
        run_line(disc_runs[0], 0, "file not found q:\\VX00_PCM\\000C.MUS") + indent + "drive q: "))
        << result.out;
}

TEST_F(WholeDisc, VxtractThatCannotBeRunMakesNothing) {
    fs::path missing = work.path / "no-vxtract";
    RunResult result = run_on(DEMO_DISC, {{"VXTRACT", test::host_path(missing)}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(starts_with(result.err, "vxtract-whole-disc: VXTRACT names " +
                                            test::host_path(missing) + ", which cannot be run: "))
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(left_in_work().empty());
}

TEST_F(WholeDisc, BadCommandLinesGetOneLineAndStatus2) {
    test::write_file(work.path / "a-file", "");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"q"},
        {"qq", "out"},
        {"1", "out"},
        {"q", "out", "more"},
        {"q", ""},
        {"--frob"},
        {"-x", "q", "out"},
        {"q", test::host_path(work.path / "a-file")},
        {"q", test::host_path(work.path / "a-file" / "below")},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        RunResult result = run_with(arguments, DEMO_DISC);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(starts_with(result.err, "vxtract-whole-disc: ")) << result.err;
        EXPECT_EQ(left_in_work(), std::vector<std::string>{"a-file"});
    }
}

TEST_F(WholeDisc, HelpAndVersion) {
    for (const char* option : {"--help", "-h"}) {
        RunResult result = run_with({option}, DEMO_DISC);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        for (const char* part : {"usage: vxtract-whole-disc SOURCE [OUTPUT-FOLDER]", "VXTRACT ",
                                 "VXTRACT_DRIVE_<L>", "00-tavira.log", "replaced",
                                 "does every file again", "Exit status: 0", "--version"}) {
            EXPECT_NE(result.out.find(part), std::string::npos) << part;
        }
    }
    RunResult result = run_with({"--version"}, DEMO_DISC);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "vxtract-whole-disc 1.0.0\n");
    EXPECT_TRUE(left_in_work().empty());
}

// SOURCE as a path of each kind: the program sets drive Q's variable itself,
// whatever the environment says, and the runs read the disc through it.
TEST_F(WholeDisc, SourceIsAPathOfEachKind) {
    const fs::path iso = work.path / "images" / "Game (Japan).iso";
    fs::create_directories(iso.parent_path());
    test::RunResult made = test::run_program(
        "/usr/bin/xorriso", {"-as", "mkisofs", "-quiet", "-o", iso.string(), DEMO_DISC}, "",
        work.path);
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path sheet = iso.parent_path() / "Game (Japan).cue";
    test::write_file(sheet,
                     "FILE \"Game (Japan).iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n"
                     "    INDEX 01 00:00:00\r\n");
    for (const fs::path& source : {fs::path(DEMO_DISC), iso, sheet}) {
        SCOPED_TRACE(source);
        fs::remove_all(output);
        RunResult result =
            run_with({test::host_path(source), test::host_path(output)}, work.path / "no-disc");
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(without_time(result.out),
                  normal_lines() + summary(all_files, "every run ended normally"));
        EXPECT_EQ(test::folder_entries(output).size(),
                  static_cast<std::size_t>(all_files) + 1 + page_files.size());
    }
}

// A path and no output folder: a new folder beside the image, named after it
// without its extension, and the first line says where; where nothing can be
// made beside it, a folder of that name in the current folder.
TEST_F(WholeDisc, SourceAloneGoesToAFolderNamedAfterIt) {
    const fs::path images = work.path / "イメージ";
    fs::create_directories(images);
    const fs::path iso = images / "Game (Japan).iso";
    test::RunResult made = test::run_program(
        "/usr/bin/xorriso", {"-as", "mkisofs", "-quiet", "-o", iso.string(), DEMO_DISC}, "",
        work.path);
    ASSERT_EQ(made.status, 0) << made.err;
    struct Case {
        const char* name;
        bool beside_writable;
        fs::path expected;
    };
    const fs::path current = work.path / "current";
    fs::create_directories(current);
    for (const Case& c : {Case{"beside the image", true, images / "Game (Japan)"},
                          Case{"in the current folder", false, current / "Game (Japan)"}}) {
        SCOPED_TRACE(c.name);
        if (!c.beside_writable && (geteuid() == 0 || test::under_wine())) {
            GTEST_SKIP() << "a folder that cannot be written needs a user that permissions stop";
        }
        fs::permissions(images, c.beside_writable ? fs::perms::owner_all
                                                  : fs::perms::owner_read | fs::perms::owner_exec);
        test::Environment environment = test::vxtract_environment_for_root(work.path / "no-disc");
        environment["LC_ALL"] = "C.UTF-8";
        environment["VXTRACT"] = std::nullopt;
        RunResult result = test::run_whole_disc({test::host_path(iso)}, current, environment);
        fs::permissions(images, fs::perms::owner_all);
        EXPECT_EQ(result.status, 0) << result.err;
        output = c.expected;
        EXPECT_EQ(without_time(result.out), "WAVE files go to " + test::host_path(output) + "\n" +
                                                normal_lines() +
                                                summary(all_files, "every run ended normally"));
        EXPECT_EQ(test::folder_entries(output).size(),
                  static_cast<std::size_t>(all_files) + 1 + page_files.size());
    }
}

// A source that is not there: one line, nothing made; a drive letter alone
// names no place for the files.
TEST_F(WholeDisc, SourceThatIsNotThereMakesNothing) {
    RunResult result = run_with({test::host_path(work.path / "gone.iso")}, DEMO_DISC);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vxtract-whole-disc: " + test::host_path(work.path / "gone.iso") +
                              " does not exist; SOURCE is a drive letter such as q, or the "
                              "disc's folder, an image, a sheet, a playlist or a device\n");
    EXPECT_TRUE(left_in_work().empty());
}

// WAVE files that an earlier run left in the folder, here of a category this
// one cannot read, are counted apart from those it wrote.
TEST_F(WholeDisc, FilesLeftFromAnEarlierRunAreCounted) {
    test::TempDir disc;
    fs::copy(DEMO_DISC, disc.path, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(disc.path / "VX05_PCM" / "0521.MUS"));
    test::write_file(output / "oze_017.wav", "earlier");
    test::write_file(output / "other_001.wav", "earlier");
    RunResult result = run_on(disc.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(without_time(result.out)
                  .find("23 runs, 1618 WAVE files in " + test::host_path(output) +
                        " (and 2 left from an earlier run); 1 sample not written, see the logs "
                        "(T).\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(test::read_file(output / "other_001.wav"), "earlier");
}

// On a terminal: the bar, drawn in place, over the whole disc.
class WholeDiscOnTerminal : public WholeDisc {
  protected:
    void SetUp() override {
        if (test::under_wine()) {
            GTEST_SKIP() << "the bar is tested on Linux's pseudo-terminal";
        }
    }
    void start(const test::Environment& extra = {}) {
        test::Environment environment{{"VXTRACT_DRIVE_Q", DEMO_DISC}, {"LC_ALL", "C.UTF-8"}};
        for (const auto& [name, value] : extra) {
            environment[name] = value;
        }
        ASSERT_TRUE(
            program.start({WHOLE_DISC_BINARY, "q", output.string()}, work.path, environment));
    }
    // What it shows until `text` has come, or the end.
    std::string read_until(std::string& shown, const std::string& text) {
        program.read_until_found(shown, text, 10000);
        return shown;
    }
    int wait_status() { return program.wait(); }

    test::OnTerminal program;
};

TEST_F(WholeDiscOnTerminal, BarAdvancesToTheWholeDisc) {
    start();
    std::string shown;
    read_until(shown, "\nno such text");
    int status = wait_status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    // Each drawing is "\r[", 30 marks, "] ", the count of 1619 and the run.
    std::vector<int> counts;
    for (std::size_t at = shown.find("\r["); at != std::string::npos;
         at = shown.find("\r[", at + 1)) {
        std::size_t count = shown.find_first_not_of(' ', at + 34);
        std::size_t slash = shown.find("/1619  ", count);
        ASSERT_EQ(shown.substr(at + 32, 2), "] ");
        ASSERT_NE(slash, std::string::npos);
        counts.push_back(std::stoi(shown.substr(count, slash - count)));
    }
    ASSERT_GE(counts.size(), 23U) << shown;
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), all_files);
    // Each run's line stands on a line of its own, the bar cleared before it.
    EXPECT_NE(shown.find("\r\x1b[K" + run_line(disc_runs[5], 101, "normal end")),
              std::string::npos);
    EXPECT_NE(shown.find("\r\x1b[K23 runs, 1619 WAVE files in "), std::string::npos);
}

// On a terminal of 40 columns the bar leaves out the file and some marks,
// never a digit of the count.
TEST_F(WholeDiscOnTerminal, BarFitsANarrowTerminal) {
    ASSERT_TRUE(program.start({"/bin/sh", "-c", "stty cols 40 && exec \"$0\" q \"$1\"",
                               WHOLE_DISC_BINARY, output.string()},
                              work.path, {{"VXTRACT_DRIVE_Q", DEMO_DISC}, {"LC_ALL", "C.UTF-8"}}));
    std::string shown;
    read_until(shown, "\nno such text");
    wait_status();
    std::size_t bars = 0;
    for (std::size_t at = shown.find("\r["); at != std::string::npos;
         at = shown.find("\r[", at + 1)) {
        const std::size_t end = shown.find_first_of("\r\x1b", at + 1);
        const std::string bar = shown.substr(at + 1, end - at - 1);
        EXPECT_LE(bar.size(), 39U) << bar;
        EXPECT_NE(bar.find("/1619"), std::string::npos) << bar;
        ++bars;
    }
    EXPECT_GE(bars, 23U);
}

// Ctrl-C in the third run, at the terminal (the whole process group) or sent
// to the program alone: the run ends, a line says how far it got, and the
// program ends as SIGINT ends a program.
TEST_F(WholeDiscOnTerminal, InterruptEndsTheRunAndTheProgram) {
    for (bool whole_group : {true, false}) {
        SCOPED_TRACE(whole_group ? "the process group" : "the program alone");
        fs::remove_all(output);
        fs::remove(work.path / "count");
        // The third run waits long enough to be interrupted.
        std::string slow_vxtract =
            make_program(work.path / "slow-vxtract",
                         "n=$(cat ../count 2>/dev/null || echo 0); echo $((n + 1)) >../count\n"
                         "if [ \"$n\" -ge 2 ]; then exec sleep 60; fi\n"
                         "exec " LINUX_VXTRACT "\n");
        start({{"VXTRACT", slow_vxtract}});
        std::string shown;
        read_until(shown, run_line(disc_runs[1], 114, "normal end"));
        // Only once the third run has begun is the interruption in it.
        for (int tries = 0; tries < 1000 && test::read_file(work.path / "count") != "3\n";
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        program.send(SIGINT, whole_group);
        read_until(shown, "\nno such text");
        int status = wait_status();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << shown;
        std::string out = without_time(shown);
        EXPECT_NE(
            out.find("\r\x1b[K" + run_line(disc_runs[2], 0, "interrupted") +
                     "interrupted during 02-bisse; 2 of 23 runs complete, 229 WAVE files in " +
                     output.string() + " (T).\n"),
            std::string::npos)
            << out;
        EXPECT_FALSE(fs::exists(output / "03-lufa.log"));
    }
}

}  // namespace

namespace {

// On a terminal too, vxtract's explanation line of a Japanese path reads as
// written, in the terminal's character set.
TEST_F(WholeDiscOnTerminal, RelayedLineOfAJapanesePathReadsAsWritten) {
    const fs::path root = work.path / "ゲーム (日本)" / "Game (Japan).cue";
    fs::create_directories(root.parent_path());
    test::write_file(root,
                     "FILE \"Game (Japan).bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                     "    INDEX 01 00:00:00\n");
    start({{"VXTRACT_DRIVE_Q", root.string()}});
    std::string shown;
    read_until(shown, "no run can read it.");
    EXPECT_NE(shown.find("drive q: " + root.string() +
                         " is a CUE sheet whose data file Game (Japan).bin does not exist"),
              std::string::npos)
        << shown;
    EXPECT_EQ(WEXITSTATUS(wait_status()), 2);
}

}  // namespace
