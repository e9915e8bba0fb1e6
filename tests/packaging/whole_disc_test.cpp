// vxtract-whole-disc driven as a user runs it: over the demo disc, over a copy
// with a file missing, with a program that rejects the range, and with the
// program found beside the script, on PATH or through VXTRACT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support.h"

namespace {

namespace fs = std::filesystem;
using test::RunResult;

// The 23 runs over the disc, in order: the log's name (without .log) and the
// WAVE files the run writes, word_001 to word_<count>.
struct DiscRun {
    std::string_view log;
    std::string_view word;
    int first;
    // Both ends count, so a run writes last - first + 1 files: 2 to 2 is one file, 1 to 115 is
    // 115.
    int last;
};
// The order is that of the script's output, and tests below pick entries by index: 0 is the first
// run, 13 the first bonus run, 22 the last run. The counts add up to the 1619 files that the
// summaries name.
constexpr DiscRun disc_runs[] = {
    {"00-tavira", "tavira_", 1, 115},  {"01-pelune", "pelune_", 1, 114},
    {"02-bisse", "bisse_", 1, 124},    {"03-lufa", "lufa_", 1, 165},
    {"04-kesiro", "kesiro_", 1, 127},  {"05-oze", "oze_", 1, 101},
    {"06-sanoha", "sanoha_", 1, 182},  {"07-dolka", "dolka_", 1, 107},
    {"08-maou", "maou_", 1, 59},       {"09-yosei", "yosei_", 1, 292},
    {"10-effect", "effect_", 1, 11},   {"11-end", "end_", 1, 185},
    {"12-opening", "opening_", 1, 18}, {"13-omake-1", "omake_", 1, 1},
    {"13-omake-2", "omake_", 2, 2},    {"13-omake-3", "omake_", 3, 3},
    {"13-omake-4", "omake_", 4, 4},    {"13-omake-5", "omake_", 5, 5},
    {"13-omake-6", "omake_", 6, 6},    {"13-omake-7", "omake_", 7, 7},
    {"13-omake-8", "omake_", 8, 8},    {"13-omake-9", "omake_", 9, 9},
    {"14-aisatu", "aisatu_", 1, 10},
};

// The line the script shows for a run: its log's name with the bonus answer
// set apart, the WAVE files written, the end.
std::string run_line(const DiscRun& run, int files, const std::string& end) {
    std::string label(run.log);
    // Index 8 is the second hyphen, so "13-omake-1" is shown as "13-omake 1", while the log file
    // keeps the hyphen.
    if (label.starts_with("13-omake-")) {
        label[8] = ' ';
    }
    std::string count = std::to_string(files);
    // The label is padded to 12 columns and the count right-aligned in 4, so "05-oze" gets 6
    // blanks and 16 gets 2. Both subtractions are unsigned: a label over 12 characters or a count
    // over 4 digits would wrap round instead of giving no padding.
    return label + std::string(12 - label.size(), ' ') + " " + std::string(4 - count.size(), ' ') +
           count + " WAVE files  " + end + "\n";
}

std::string wave_name(std::string_view word, int number) {
    // Three digits and the terminating null fill the buffer, so numbers up to 999 fit; the largest
    // in the table is 292.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return std::string(word) + digits + ".wav";
}

// Each test gets a fresh temporary folder, with the script's output going to "voices" inside it,
// so no test sees another's files.
class WholeDisc : public testing::Test {
  protected:
    RunResult run(const fs::path& disc, const test::Environment& extra = {},
                  const fs::path& script = WHOLE_DISC_SCRIPT) {
        test::Environment environment = extra;
        // These two are set after the copy of the caller's settings, so they replace entries of
        // the same name in it.
        environment["VXTRACT_DRIVE_Q"] = disc.string();
        environment["LC_ALL"] = "C.UTF-8";
        return test::run_program(script, {"q", output.string()}, "", work.path, environment);
    }

    // This must be declared before output, whose initialiser reads work.path; members are
    // initialised in the order of declaration.
    test::TempDir work;
    fs::path output = work.path / "voices";
};

TEST_F(WholeDisc, EveryRunOfTheDemoDiscEndsNormally) {
    RunResult result = run(DEMO_DISC);
    std::string lines;
    std::vector<std::string> expected_files;
    for (const DiscRun& disc_run : disc_runs) {
        lines += run_line(disc_run, disc_run.last - disc_run.first + 1, "normal end");
        expected_files.push_back(std::string(disc_run.log) + ".log");
        for (int number = disc_run.first; number <= disc_run.last; ++number) {
            expected_files.push_back(wave_name(disc_run.word, number));
        }
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, lines + "23 runs, 1619 WAVE files in " + output.string() +
                              "; every run ended normally.\n");
    EXPECT_EQ(result.err, "");

    // The names were gathered in the order of the runs, but the folder's entries are compared in
    // sorted order.
    std::sort(expected_files.begin(), expected_files.end());
    // This checks the table itself: 1619 WAVE files and one log for each of the 23 runs.
    EXPECT_EQ(expected_files.size(), 1619U + 23U);
    EXPECT_EQ(test::folder_entries(output), expected_files);
    // Each log holds the run's dialogue and its progress, to the last "done.".
    for (const DiscRun& disc_run : disc_runs) {
        SCOPED_TRACE(disc_run.log);
        std::string log = test::read_file(output / (std::string(disc_run.log) + ".log"));
        // The log keeps the dialogue's CP932 bytes, so the UTF-8 literal is converted before the
        // comparison.
        EXPECT_TRUE(log.starts_with(test::cp932("ＣＤの入っているドライブ名を入力して下さい。")));
        std::string last_wave = wave_name(disc_run.word, disc_run.last);
        EXPECT_NE(log.find("writing file " + last_wave + " ."), std::string::npos);
        EXPECT_TRUE(log.ends_with("done.\n"));
    }
}

TEST_F(WholeDisc, MissingFileEndsItsRunAndTheStatus) {
    test::TempDir disc;
    // The test works on a copy because it deletes a file, and the demo disc is shared with the
    // other tests.
    fs::copy(DEMO_DISC, disc.path, fs::copy_options::recursive);
    // Sample 17 of category 5.
    fs::remove(disc.path / "VX05_PCM" / "0521.MUS");

    RunResult result = run(disc.path);
    const std::string explanation = "VX05_PCM/0521.MUS is not in " + disc.path.string();
    std::string lines;
    for (const DiscRun& disc_run : disc_runs) {
        bool broken = disc_run.log == "05-oze";
        // The run stops at sample 17 and so counts 16 files. The explanation is indented by 17
        // blanks: 12 for the label, 1 between and 4 for the count.
        lines += broken ? run_line(disc_run, 16, "file not found q:\\VX05_PCM\\0521.MUS") +
                              std::string(17, ' ') + explanation + "\n"
                        : run_line(disc_run, disc_run.last - disc_run.first + 1, "normal end");
    }
    EXPECT_EQ(result.status, 1);
    // The broken run lacks samples 17 to 101, which is 85 files, and 1619 - 85 = 1534.
    EXPECT_EQ(result.out, lines + "23 runs, 1534 WAVE files in " + output.string() +
                              "; 1 ended with a message (see the .log files).\n");
    EXPECT_TRUE(test::read_file(output / "05-oze.log")
                    .ends_with("\nfile not found q:\\VX05_PCM\\0521.MUS\n" + explanation + "\n"));
    // The samples before the missing one stay, the missing one leaves no file behind, and the runs
    // after it still take place.
    EXPECT_TRUE(fs::exists(output / "oze_016.wav"));
    EXPECT_FALSE(fs::exists(output / "oze_017.wav"));
    EXPECT_TRUE(fs::exists(output / "06-sanoha.log"));
}

// Every run meets the same unusable root; vxtract's line on why is shown once.
TEST_F(WholeDisc, UnusableRootIsExplainedOnce) {
    // This folder is never created, so the drive's root does not exist.
    fs::path disc = work.path / "no-disc";
    RunResult result = run(disc);
    EXPECT_EQ(result.status, 1);
    std::string explanation = "                 drive q: " + disc.string() +
                              " does not exist; set VXTRACT_DRIVE_Q to the disc's folder, "
                              "image or device\n";
    std::string::size_type at = result.out.find(explanation);
    ASSERT_NE(at, std::string::npos) << result.out;
    // Searching again from one past the first match proves that there is no second one.
    EXPECT_EQ(result.out.find(explanation, at + 1), std::string::npos);
    // The explanation must come straight after the first run's line, not at the end of the output.
    EXPECT_TRUE(result.out.starts_with(
        run_line(disc_runs[0], 0, "file not found q:\\VX00_PCM\\000C.MUS") + explanation))
        << result.out;
    // The last run is still tried and reports its own first file, without the explanation.
    EXPECT_NE(result.out.find(run_line(disc_runs[22], 0, "file not found q:\\0F89.MUS")),
              std::string::npos)
        << result.out;
}

// A stand-in for vxtract that answers every range's last number with 999 when
// it reads the real disc, so that those runs end with the range message.
TEST_F(WholeDisc, JapaneseMessageIsShownInUtf8) {
    fs::path program = work.path / "overshooting-vxtract";
    // The binary's path is joined to the script when the test is compiled, so the macro must be a
    // string literal. The sed command replaces the fourth line of the answers, which is the
    // range's last number.
    test::write_file(program,
                     "#!/bin/sh\n"
                     "if [ \"$VXTRACT_DRIVE_Q\" = \"$REAL_DISC\" ]; then\n"
                     "    sed '4s/.*/999/' | " VXTRACT_BINARY
                     "\n"
                     "else\n"
                     "    " VXTRACT_BINARY
                     "\n"
                     "fi\n");
    fs::permissions(program, fs::perms::owner_all);

    RunResult result = run(DEMO_DISC, {{"VXTRACT", program.string()}, {"REAL_DISC", DEMO_DISC}});
    EXPECT_EQ(result.status, 1);
    // The range is refused before any sample is written, hence the count of 0. The message is
    // expected in UTF-8, as the script prints it, and not in the log's CP932.
    EXPECT_NE(result.out.find(run_line(disc_runs[0], 0, "正しい範囲を指定して下さい。")),
              std::string::npos)
        << result.out;
    // The first bonus run keeps its own answer and writes its one file. Without the 9 bonus runs,
    // 14 of the 23 end with the message.
    EXPECT_NE(result.out.find(run_line(disc_runs[13], 1, "normal end")), std::string::npos);
    EXPECT_NE(result.out.find("; 14 ended with a message"), std::string::npos);
}

// Which vxtract the script runs: the one beside it, else the one on PATH; a
// setting VXTRACT wins over both. Each candidate notes its name in a file.
TEST_F(WholeDisc, FindsTheProgramBesideItThenOnPath) {
    fs::path marks = work.path / "marks";
    // A candidate appends its name at each start, so the marks hold one line per run, and then
    // hands over to the real program with the same arguments. It therefore behaves like vxtract in
    // all but the note.
    auto candidate = [&](const fs::path& path, const std::string& name) {
        test::write_file(path, "#!/bin/sh\necho " + name + " >>" + marks.string() +
                                   "\nexec " VXTRACT_BINARY " \"$@\"\n");
        fs::permissions(path, fs::perms::owner_all);
    };
    fs::path beside = work.path / "beside";
    fs::path on_path = work.path / "on-path";
    candidate(on_path / "vxtract", "path");
    candidate(work.path / "chosen", "chosen");
    const std::string system_path = "/usr/bin:/bin";

    struct Case {
        const char* name;
        bool program_beside;
        bool path_has_one;
        bool chosen;
        const char* ran;
    };
    const Case cases[] = {
        {"beside first", true, true, false, "beside"},
        {"then on PATH", false, true, false, "path"},
        {"VXTRACT wins", true, true, true, "chosen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder and the marks outlive a case, so both are cleared first; otherwise an earlier
        // case's program or notes would decide the next one. Removing marks that do not exist yet
        // is no error.
        fs::remove_all(beside);
        fs::remove(marks);
        fs::create_directories(beside);
        // The script is copied so that the test controls what lies beside it.
        fs::copy_file(WHOLE_DISC_SCRIPT, beside / "vxtract-whole-disc");
        if (c.program_beside) {
            candidate(beside / "vxtract", "beside");
        }
        test::Environment environment{
            {"PATH", (c.path_has_one ? on_path.string() + ":" : "") + system_path}};
        if (c.chosen) {
            environment["VXTRACT"] = (work.path / "chosen").string();
        }
        // An empty disc: every run ends at its first file, quickly.
        RunResult result = run(work.path / "no-disc", environment, beside / "vxtract-whole-disc");
        EXPECT_EQ(result.status, 1) << result.err;
        std::string noted = test::read_file(marks);
        // Without this check, empty marks would let the loop below pass without comparing
        // anything.
        ASSERT_FALSE(noted.empty());
        std::string ran = std::string(c.ran) + "\n";
        // The marks are read in steps of one expected line, for example 5 characters for "path"
        // and its newline. A line from another candidate or a short remainder differs, so every
        // start must have been the expected program.
        for (std::size_t at = 0; at < noted.size(); at += ran.size()) {
            ASSERT_EQ(noted.substr(at, ran.size()), ran);
        }
    }

    // The last case left a program beside the script. With it gone, and neither PATH nor VXTRACT
    // leading to another, the script has to give up with status 2, where runs that merely end with
    // a message give 1.
    fs::remove(beside / "vxtract");
    RunResult result =
        run(work.path / "no-disc", {{"PATH", system_path}}, beside / "vxtract-whole-disc");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("set VXTRACT"), std::string::npos) << result.err;
}

TEST(WholeDiscArguments, WrongArgumentsAreRefused) {
    test::TempDir work;
    // In turn: nothing, no folder, a drive of two letters, a drive that is a digit, one argument
    // too many, and an empty folder name.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"q"}, {"qq", "out"}, {"1", "out"}, {"q", "out", "more"}, {"q", ""}};
    for (const std::vector<std::string>& arguments : cases) {
        RunResult result = test::run_program(WHOLE_DISC_SCRIPT, arguments, "", work.path);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("usage: vxtract-whole-disc DRIVE-LETTER OUTPUT-FOLDER"),
                  std::string::npos);
        EXPECT_EQ(result.out, "");
    }
    // A refusal comes before anything is created, so not even the folder "out" appears.
    EXPECT_TRUE(test::folder_entries(work.path).empty());
}

}  // namespace
