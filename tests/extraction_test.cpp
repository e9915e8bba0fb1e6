// The built program driven as a user drives it: answers on standard input,
// both output streams captured apart, a temporary current directory and a
// small disc made for the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "messages/root_problems.h"
#include "platform/plain_text.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace {

namespace fs = std::filesystem;
using test::RunResult;

class Extraction : public testing::Test {
  protected:
    RunResult run(const std::string& input, const std::vector<std::string>& arguments = {}) {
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
    void expect_ended_in_probe(const RunResult& result, const std::string& message,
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
    // and left no WAVE file.
    void expect_ended_in_copy(const RunResult& result, const std::string& message,
                              const std::string& probe_dots, const std::string& size,
                              const std::string& copy_dots, const test::Explained& explained) {
        EXPECT_EQ(result.out, test::range_dialogue(101) + message);
        test::expect_explained(result.err,
                               "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ." +
                                   probe_dots + "ok.\nsize = " + size +
                                   " byte\n\nwriting file oze_017.wav ." + copy_dots,
                               explained);
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(fs::exists(fs::symlink_status(work.path / "oze_017.wav")));
    }
    std::string not_on_disc(const std::string& relative) const {
        return relative + " is not in " + shown_root();
    }

    test::TempDir disc;
    test::TempDir work;
};

TEST_F(Extraction, TwoSamplesOfACategory) {
    std::string first = test::counting_bytes(1000);
    std::string second = test::counting_bytes(120000);
    put("VX05_PCM/0521.MUS", first);
    put("VX05_PCM/0522.MUS", second);

    RunResult result = run("q\n5\n17\n18\n");

    EXPECT_EQ(result.out, test::range_dialogue(101));
    EXPECT_EQ(result.err,
              test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 1000) +
                  test::sample_progress(18, "q:\\VX05_PCM\\0522.MUS", "oze_018.wav", 120000));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::folder_entries(work.path),
              (std::vector<std::string>{"oze_017.wav", "oze_018.wav"}));
    EXPECT_EQ(output("oze_017.wav"), test::wave_bytes(first));
    EXPECT_EQ(output("oze_018.wav"), test::wave_bytes(second));
}

// The example of a console run: the heading's own dot, two probe dots, then the
// name, a blank and four dots.
TEST_F(Extraction, ProgressOfA120000ByteSample) {
    put("VX05_PCM/0521.MUS", std::string(120000, '\x11'));
    RunResult result = run("q\n5\n17\n17\n");
    EXPECT_EQ(result.err,
              "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ...ok.\n"
              "size = 120000 byte\n\nwriting file oze_017.wav ....done.\n");
}

TEST_F(Extraction, DotsAtTheProgressBoundaries) {
    struct Case {
        std::size_t size;
        const char* probe_dots;
        const char* copy_dots;
    };
    const Case cases[] = {
        {0, "", ""},        {51199, "", "."},     {51200, ".", "."},
        {51202, ".", ".."}, {102400, "..", ".."}, {120000, "..", "..."},
    };
    // Category 0 numbers 1..6 are the disc files 000C..0011.
    const char* stems[] = {"000C", "000D", "000E", "000F", "0010", "0011"};
    std::string expected;
    for (int i = 0; i < 6; ++i) {
        std::string path = std::string("VX00_PCM\\") + stems[i] + ".MUS";
        put(std::string("VX00_PCM/") + stems[i] + ".MUS", test::counting_bytes(cases[i].size));
        expected += "\n-- No." + std::to_string(i + 1) + " -- file name = q:\\" + path +
                    "\ncheckig size ." + cases[i].probe_dots +
                    "ok.\nsize = " + std::to_string(cases[i].size) +
                    " byte\n\nwriting file tavira_00" + std::to_string(i + 1) + ".wav ." +
                    cases[i].copy_dots + "done.\n";
    }
    RunResult result = run("q\n0\n1\n6\n");
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(fs::file_size(work.path / "tavira_001.wav"), 44U);
}

TEST_F(Extraction, BonusMenuTakesOneCharacter) {
    std::string voice = test::counting_bytes(3000);
    put("0F86.MUS", voice);
    RunResult result = run("q\n13\n7\n");
    EXPECT_EQ(result.out, test::drive_prompt + test::category_menu + test::bonus_menu + "? ");
    EXPECT_EQ(result.err, test::sample_progress(7, "q:\\0F86.MUS", "omake_007.wav", 3000));
    EXPECT_EQ(test::folder_entries(work.path), std::vector<std::string>{"omake_007.wav"});
    EXPECT_EQ(output("omake_007.wav"), test::wave_bytes(voice));
}

TEST_F(Extraction, RejectedAnswersEndTheRunBeforeAnyFile) {
    const std::string asked = test::drive_prompt + test::category_menu;
    const std::string range_asked = test::range_dialogue(292);
    const std::string bonus_asked = asked + test::bonus_menu + "? ";
    struct Case {
        const char* input;
        std::string out;
    };
    const Case cases[] = {
        {"q\n-1\n", asked},
        {"q\n15\n", asked},
        {"q\nx\n", asked},
        {"q\n５\n", asked},
        {"q\n-\n", asked},
        {"q\n", asked},
        {"", asked},
        {"q\n4294967301\n", asked},  // 5 modulo 2^32
        {"q\n9\n0\n5\n", range_asked},
        {"q\n9\n20\n19\n", range_asked},
        {"q\n9\n1\n293\n", range_asked},
        {"q\n9\nabc\n", range_asked},
        {"q\n9\n17abc\n", range_asked},
        {"q\n9\n1\n", range_asked},
        {"q\n9\n-4294967295\n1\n", range_asked},  // 1 modulo 2^32
        {"q\n13\n0\n", bonus_asked},
        {"q\n13\n10\n", bonus_asked},
        {"q\n13\n+\n", bonus_asked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\"");
        RunResult result = run(c.input);
        EXPECT_EQ(result.out, c.out + test::range_message);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(test::folder_entries(work.path).empty());
    }
}

TEST_F(Extraction, AcceptedEdgeAnswers) {
    put("VX00_PCM/000C.MUS", "ab");
    put("0F92.MUS", "cd");
    put("VX09_PCM/0A5F.MUS", "ef");
    put("VX09_PCM/0A67.MUS", "gh");
    put("0F80.MUS", "ij");
    put("0F88.MUS", "kl");
    struct Case {
        const char* input;
        const char* name;
    };
    const Case cases[] = {
        {"q\n-0\n1\n1\n", "tavira_001.wav"}, {"q\n   +14\n10\n10\n", "aisatu_010.wav"},
        {"q\n5\n93\n93\n", "oze_093.wav"},   {"q\n5\n101\n101\n", "oze_101.wav"},
        {"q\n13\n1\n", "omake_001.wav"},     {"q\n13\n9\n", "omake_009.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        fs::remove_all(work.path);
        fs::create_directory(work.path);
        RunResult result = run(c.input);
        EXPECT_EQ(test::folder_entries(work.path), std::vector<std::string>{c.name});
        EXPECT_EQ(result.err.find("done.\n") != std::string::npos, true);
    }
}

TEST_F(Extraction, AnswersOnOneLineGiveTheSameRun) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(700));
    put("VX05_PCM/0522.MUS", test::counting_bytes(900));
    RunResult by_lines = run("q\n5\n17\n18\n");
    std::string first_wave = output("oze_017.wav");
    fs::remove(work.path / "oze_017.wav");
    fs::remove(work.path / "oze_018.wav");
    RunResult one_line = run("q 5   17\t18\n");
    EXPECT_EQ(one_line.out, by_lines.out);
    EXPECT_EQ(one_line.err, by_lines.err);
    EXPECT_EQ(output("oze_017.wav"), first_wave);
    EXPECT_EQ(test::folder_entries(work.path),
              (std::vector<std::string>{"oze_017.wav", "oze_018.wav"}));
}

// A log of both streams in one file keeps the order of writing, though the C
// runtime flushes its buffers in its own order.
TEST_F(Extraction, BothStreamsInOneFileKeepTheirOrder) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(70000));
    std::vector<std::string> arguments{"-c", "exec \"$@\" >log 2>&1", "sh"};
    for (const std::string& word : test::vxtract_command()) {
        arguments.push_back(word);
    }
    RunResult result = test::run_program("/bin/sh", arguments, "q 5 17 18\n", work.path,
                                         test::vxtract_environment(disc.path));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::from_host_line_ends(output("log")),
              test::range_dialogue(101) +
                  test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 70000) +
                  "\n-- No.18 -- file name = q:\\VX05_PCM\\0522.MUS\ncheckig size ." +
                  "\nfile not found q:\\VX05_PCM\\0522.MUS\n" + not_on_disc("VX05_PCM/0522.MUS") +
                  "\n");
}

TEST_F(Extraction, ArgumentsChangeNothing) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(700));
    RunResult plain = run("q\n5\n17\n17\n");
    RunResult with_arguments = run("q\n5\n17\n17\n", {"--help", "-x", "q:\\VX05_PCM"});
    EXPECT_EQ(with_arguments.out, plain.out);
    EXPECT_EQ(with_arguments.err, plain.err);
    EXPECT_EQ(with_arguments.status, 1);
}

TEST_F(Extraction, UpperCaseDriveLetterIsShownAsTyped) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    RunResult result = run("Q\n5\n17\n17\n");
    EXPECT_EQ(result.err, test::sample_progress(17, "Q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 10));
    EXPECT_EQ(output("oze_017.wav"), test::wave_bytes(test::counting_bytes(10)));
}

TEST_F(Extraction, EmptyDriveAnswerIsANewlineThatNamesNoDrive) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    expect_ended_in_probe(run("\n5\n17\n17\n"), "\nfile not found ", "\n:\\VX05_PCM\\0521.MUS",
                          {test::not_a_letter_line("\\n")});
}

// Answers typed on Windows end in "\r\n". Read as text there, each is one
// newline, and an empty first line makes the newline the drive letter; on
// Linux the "\r" is white space before a number, and the drive letter of an
// empty first line.
TEST_F(Extraction, AnswersEndingInCarriageReturnAndNewline) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    RunResult result = run("q\r\n5\r\n17\r\n17\r\n");
    EXPECT_EQ(result.out, test::range_dialogue(101));
    EXPECT_EQ(result.err, test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 10));
    fs::remove(work.path / "oze_017.wav");
    std::string empty_line_letter = test::under_wine() ? "\n" : "\r";
    expect_ended_in_probe(run("\r\n5\r\n17\r\n17\r\n"), "\nfile not found ",
                          empty_line_letter + ":\\VX05_PCM\\0521.MUS",
                          {test::not_a_letter_line(test::under_wine() ? "\\n" : "\\r")});
}

// Each prompt is on standard output before the program waits for its answer,
// also when that is a pipe: the answers go only once their prompts have come.
TEST_F(Extraction, EachPromptComesBeforeItsAnswerOverPipes) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    put("0F83.MUS", test::counting_bytes(20));
    RunResult range = test::run_vxtract_dialogue(
        {{"? ", "q\n"}, {"? ", "5\n"}, {"from? ", "17\n"}, {"to? ", "17\n"}}, work.path, disc.path);
    EXPECT_EQ(range.out, test::range_dialogue(101));
    EXPECT_EQ(range.err, test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 10));
    RunResult bonus = test::run_vxtract_dialogue({{"? ", "q\n"}, {"? ", "13\n"}, {"? ", "4\n"}},
                                                 work.path, disc.path);
    EXPECT_EQ(bonus.out, test::drive_prompt + test::category_menu + test::bonus_menu + "? ");
    EXPECT_EQ(test::read_file(work.path / "omake_004.wav"),
              test::wave_bytes(test::counting_bytes(20)));
}

TEST_F(Extraction, NullDriveLetterIsNotFound) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    RunResult result = run(std::string("\0 5 17 17\n", 10));
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile not found \n");
    EXPECT_EQ(result.status, 1);
}

TEST_F(Extraction, MissingFileMidRangeKeepsTheEarlierFiles) {
    const char* stems[] = {"000C", "000D", "000E", "000F", "0010"};
    for (const char* stem : stems) {
        if (std::string(stem) != "000E") {
            put(std::string("VX00_PCM/") + stem + ".MUS", test::counting_bytes(60000));
        }
    }
    RunResult result = run("q\n0\n1\n5\n");
    EXPECT_EQ(result.out, test::range_dialogue(115) + "\nfile not found q:\\VX00_PCM\\000E.MUS\n");
    test::expect_explained(
        result.err,
        test::sample_progress(1, "q:\\VX00_PCM\\000C.MUS", "tavira_001.wav", 60000) +
            test::sample_progress(2, "q:\\VX00_PCM\\000D.MUS", "tavira_002.wav", 60000) +
            "\n-- No.3 -- file name = q:\\VX00_PCM\\000E.MUS\ncheckig size .",
        {not_on_disc("VX00_PCM/000E.MUS")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::folder_entries(work.path),
              (std::vector<std::string>{"tavira_001.wav", "tavira_002.wav"}));
    EXPECT_EQ(output("tavira_002.wav"), test::wave_bytes(test::counting_bytes(60000)));
}

// Linux shows a mounted CD in lower case, or with ";1" version suffixes;
// Windows' names are case-blind.
TEST_F(Extraction, DiscNamesAreFoundWhateverTheirCaseOrVersion) {
    std::vector<std::string> layouts{"vx05_pcm/0521.mus", "Vx05_Pcm/0521.Mus"};
    if (!test::under_wine()) {
        layouts.insert(layouts.end(), {"VX05_PCM/0521.MUS;1", "vx05_pcm/0521.mus;1"});
    }
    for (const std::string& layout : layouts) {
        SCOPED_TRACE(layout);
        fs::remove_all(disc.path);
        put(layout, test::counting_bytes(500));
        fs::remove_all(work.path);
        fs::create_directory(work.path);
        RunResult result = run("q\n5\n17\n17\n");
        EXPECT_EQ(result.err,
                  test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 500));
        EXPECT_EQ(output("oze_017.wav"), test::wave_bytes(test::counting_bytes(500)));
    }
}

TEST_F(Extraction, ExistingOutputIsRewritten) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(100));
    test::write_file(work.path / "oze_017.wav", std::string(5000, 'x'));
    run("q\n5\n17\n17\n");
    EXPECT_EQ(output("oze_017.wav"), test::wave_bytes(test::counting_bytes(100)));
}

// The partner of an odd count's last byte is 0, whatever the sample before
// it left behind in the copy.
TEST_F(Extraction, OddByteCountKeepsItsCountAndPadsTheLastPair) {
    put("VX05_PCM/0521.MUS", std::string(60000, '\xFF'));
    std::string source = test::counting_bytes(1001);
    put("VX05_PCM/0522.MUS", source);
    RunResult result = run("q\n5\n17\n18\n");
    EXPECT_EQ(result.err,
              test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 60000) +
                  test::sample_progress(18, "q:\\VX05_PCM\\0522.MUS", "oze_018.wav", 1001));
    std::string wave = output("oze_018.wav");
    ASSERT_EQ(wave.size(), 44U + 1002U);
    EXPECT_EQ(wave.substr(4, 4), std::string("\x0D\x04\x00\x00", 4));   // 1001 + 36
    EXPECT_EQ(wave.substr(40, 4), std::string("\xE9\x03\x00\x00", 4));  // 1001
    EXPECT_EQ(wave.substr(wave.size() - 2), std::string("\x00", 1) + source.back());
    EXPECT_EQ(wave, test::wave_bytes(source));
}

// A full disk: the output name leads to /dev/full.
TEST_F(Extraction, FailedWriteIsReportedInsteadOfDone) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(100000));
    put("VX05_PCM/0522.MUS", test::counting_bytes(100));
    fs::create_symlink("/dev/full", work.path / "oze_017.wav");
    RunResult result = run("q\n5\n17\n18\n");
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile write  errror oze_017.wav\n");
    test::expect_explained(
        result.err,
        "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ..ok.\n"
        "size = 100000 byte\n\nwriting file oze_017.wav ...",
        {"cannot write " + test::host_path(work.path / "oze_017.wav") + ": ", ENOSPC});
    EXPECT_EQ(result.status, 1);
    // Only a file that the name itself is gets removed; a link to a device stays.
    EXPECT_TRUE(fs::is_symlink(work.path / "oze_017.wav"));
    EXPECT_FALSE(fs::exists(work.path / "oze_018.wav"));
}

// A small file system mounted for a test, where the test may mount one (it
// needs CAP_SYS_ADMIN), and unmounted after it.
struct SmallMount {
    SmallMount(const fs::path& at, const std::string& options) : point(at) {
        fs::create_directory(point);
        RunResult mounted = test::run_program(
            "mount", {"-t", "tmpfs", "-o", options, "tmpfs", point.string()}, "", "/");
        if (mounted.status == 0) {
            ok = true;
        } else {
            why_not = mounted.err;
        }
    }
    ~SmallMount() {
        if (ok) {
            test::run_program("umount", {point.string()}, "", "/");
        }
    }
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;
    fs::path point;
    bool ok = false;
    std::string why_not;
};

// A folder that runs out of room or cannot be written: the sample that fails
// leaves no WAVE file, the one before it stays whole, and the system says why.
TEST_F(Extraction, FolderThatCannotTakeTheFileLeavesNoHalfOfIt) {
    put("VX05_PCM/0520.MUS", test::counting_bytes(100000));
    put("VX05_PCM/0521.MUS", test::counting_bytes(300000));
    struct Case {
        const char* options;
        int error;
        bool first_fits;
    };
    const Case cases[] = {{"size=256k", ENOSPC, true}, {"ro,size=256k", EROFS, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        SmallMount mount(work.path / "small", c.options);
        if (!mount.ok) {
            GTEST_SKIP() << "no tmpfs can be mounted here: " << mount.why_not;
        }
        RunResult result = test::run_vxtract("q\n5\n16\n17\n", mount.point, disc.path);
        const std::string failed = c.first_fits ? "oze_017.wav" : "oze_016.wav";
        EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile write  errror " + failed + "\n");
        const std::string first =
            "\n-- No.16 -- file name = q:\\VX05_PCM\\0520.MUS\ncheckig size ..ok.\n"
            "size = 100000 byte\n\nwriting file oze_016.wav .";
        const std::string before =
            c.first_fits
                ? test::sample_progress(16, "q:\\VX05_PCM\\0520.MUS", "oze_016.wav", 100000) +
                      "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ." +
                      test::dots(5) + "ok.\nsize = 300000 byte\n\nwriting file oze_017.wav ." +
                      test::dots(6)
                : first;
        test::expect_explained(
            result.err, before,
            {"cannot write " + test::host_path(mount.point / failed) + ": ", c.error});
        EXPECT_EQ(result.status, 1);
        if (c.first_fits) {
            EXPECT_EQ(test::folder_entries(mount.point), std::vector<std::string>{"oze_016.wav"});
            EXPECT_EQ(test::read_file(mount.point / "oze_016.wav"),
                      test::wave_bytes(test::counting_bytes(100000)));
        } else {
            EXPECT_TRUE(test::folder_entries(mount.point).empty());
        }
    }
}

// A disc folder that the user may not list: as root, the run is made as
// another user, since root lists every folder.
TEST_F(Extraction, FolderThatCannotBeListedSaysWhy) {
    if (test::under_wine()) {
        GTEST_SKIP() << "Wine's prefix belongs to the user who made it";
    }
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    fs::permissions(disc.path, fs::perms::none);
    std::vector<std::string> command = test::vxtract_command();
    if (geteuid() == 0) {
        fs::permissions(work.path, fs::perms::all);
        command.insert(command.begin(),
                       {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    RunResult result = test::run_program(command.front(), arguments, "q 5 17 17\n", work.path,
                                         {{"VXTRACT_DRIVE_Q", disc.path.string()}});
    fs::permissions(disc.path, fs::perms::owner_all);
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile not found q:\\VX05_PCM\\0521.MUS\n");
    test::expect_explained(result.err,
                           "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size .",
                           {"drive q: " + disc.path.string() + " cannot be listed: ", EACCES,
                            "; set VXTRACT_DRIVE_Q to the disc's folder, image or device"});
}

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
    std::thread killer([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code error;
        while (!(fs::exists(wave) && fs::file_size(wave, error) > 0) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Wine's cases take their turns, so this is the only one running.
        test::run_program("pkill", {"-KILL", "-f", "vxtract.exe"}, "", work.path);
    });
    RunResult result = run("q\n5\n17\n17\n");
    killer.join();
    EXPECT_NE(result.status, 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::exists(wave) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(fs::exists(wave));
}

TEST_F(Extraction, FailedWriteOfAnEmptySampleIsReported) {
    put("VX05_PCM/0521.MUS", "");
    fs::create_symlink("/dev/full", work.path / "oze_017.wav");
    RunResult result = run("q\n5\n17\n17\n");
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile write  errror oze_017.wav\n");
    EXPECT_EQ(result.err.find("done."), std::string::npos);
}

TEST_F(Extraction, OutputThatCannotBeCreated) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(100));
    fs::create_directory(work.path / "oze_017.wav");
    RunResult result = run("q\n5\n17\n17\n");
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile write  errror oze_017.wav\n");
    test::expect_explained(
        result.err,
        "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size .ok.\nsize = 100 "
        "byte\n\nwriting file oze_017.wav .",
        {"cannot write " + test::host_path(work.path / "oze_017.wav") + ": ",
         test::under_wine() ? EACCES : EISDIR});
    EXPECT_TRUE(fs::is_directory(work.path / "oze_017.wav"));
}

// /proc/self/mem opens on both hosts and fails at its first read.
TEST_F(Extraction, UnreadableDiscFileIsAReadError) {
    fs::create_directories(disc.path / "VX05_PCM");
    fs::create_symlink("/proc/self/mem", disc.path / "VX05_PCM" / "0521.MUS");
    expect_ended_in_probe(run("q\n5\n17\n17\n"), "\nfile read error ", "q:\\VX05_PCM\\0521.MUS",
                          {"cannot read " + shown_disc_file("VX05_PCM/0521.MUS") + ": ", EIO});
}

TEST_F(Extraction, DiscFileOf2GiBIsTooLarge) {
    put_sparse("VX05_PCM/0521.MUS", off_t{1} << 31);
    // Every dot of the 2^31 bytes counted.
    expect_ended_in_probe(run("q\n5\n17\n17\n"), "\nfile too large ", "q:\\VX05_PCM\\0521.MUS",
                          {shown_disc_file("VX05_PCM/0521.MUS") +
                           " holds 2147483648 bytes; a sample may hold at most 2147483647"},
                          test::dots((std::int64_t{1} << 31) / 51200));
}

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

TEST_F(ChangingDiscFile, SourceShorterAtTheCopyIsAReadError) {
    std::thread writer([&] {
        serve(test::counting_bytes(60000));
        // The WAVE file is created after the size probe has closed the source
        // and before the copy opens it again.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(work.path / "oze_017.wav") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        serve(test::counting_bytes(52000));
    });
    RunResult result = run("q\n5\n17\n17\n");
    writer.join();
    expect_ended_in_copy(
        result, "\nfile read error q:\\VX05_PCM\\0521.MUS\n", ".", "60000", "..",
        {shown_disc_file("VX05_PCM/0521.MUS") + " ended after 52000 of 60000 bytes"});
}

TEST_F(ChangingDiscFile, SourceGoneAtTheCopyLeavesNoFile) {
    std::thread writer([&] { serve(test::counting_bytes(600), true); });
    RunResult result = run("q\n5\n17\n17\n");
    writer.join();
    expect_ended_in_copy(result, "\nfile not found q:\\VX05_PCM\\0521.MUS\n", "", "600", "",
                         {not_on_disc("VX05_PCM/0521.MUS")});
}

// A WAVE file whose name is a link to a regular file: the link and what it
// links to are left, and the line says that the file is incomplete.
TEST_F(ChangingDiscFile, FailureThroughALinkLeavesItAndSaysSo) {
    const fs::path target = work.path / "elsewhere.wav";
    test::write_file(target, "");
    fs::create_symlink(target, work.path / "oze_017.wav");
    std::thread writer([&] {
        serve(test::counting_bytes(60000));
        // The probe has closed the source once the WAVE file is open.
        EXPECT_GT(test::wait_until_open(work.path, target), 0);
        serve(test::counting_bytes(52000));
    });
    RunResult result = run("q\n5\n17\n17\n");
    writer.join();
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile read error q:\\VX05_PCM\\0521.MUS\n");
    test::expect_explained(
        result.err,
        "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ..ok.\n"
        "size = 60000 byte\n\nwriting file oze_017.wav ...",
        {shown_disc_file("VX05_PCM/0521.MUS") +
         " ended after 52000 of 60000 bytes; oze_017.wav is a link, and the file "
         "it links to is left incomplete"});
    EXPECT_TRUE(fs::is_symlink(work.path / "oze_017.wav"));
    EXPECT_TRUE(fs::exists(target));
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

// A CD device, which Linux reads as 2048-byte sectors: a loop device over an
// ISO image stands for one where the test may make it (as root).
TEST(CdDevice, IsReadAsItsSectors) {
    if (test::under_wine() || geteuid() != 0) {
        GTEST_SKIP() << "a loop device needs root and Linux";
    }
    test::TempDir tree;
    test::TempDir work;
    std::string sample = test::counting_bytes(120001);
    test::write_file(tree.path / "VX05_PCM" / "0521.MUS", sample);
    fs::path iso = work.path / "disc.iso";
    RunResult made = test::run_program(
        "/usr/bin/env", {"xorriso", "-as", "mkisofs", "-o", iso.string(), tree.path.string()}, "",
        work.path);
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult attached = test::run_program(
        "/usr/bin/env", {"losetup", "--find", "--show", "--read-only", iso.string()}, "",
        work.path);
    if (attached.status != 0) {
        GTEST_SKIP() << "no loop device here: " << attached.err;
    }
    std::string device = attached.out.substr(0, attached.out.find('\n'));
    fs::remove(iso);
    RunResult result = test::run_vxtract_on_root("q\n5\n17\n17\n", work.path, device);
    test::run_program("/usr/bin/env", {"losetup", "--detach", device}, "", work.path);
    EXPECT_EQ(result.out, test::range_dialogue(101));
    EXPECT_EQ(result.err,
              test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 120001));
    EXPECT_EQ(test::read_file(work.path / "oze_017.wav"), test::wave_bytes(sample));
}

// The first and the last sample of every category, from the demo disc, with
// the disc files as the catalogue's numbering places them.
TEST(DemoDisc, FirstAndLastSampleOfEveryCategory) {
    struct Case {
        int category;
        int number;
        const char* disc_file;
        const char* name;
    };
    const Case cases[] = {
        {0, 1, "VX00_PCM\\000C.MUS", "tavira_001.wav"},
        {0, 115, "VX00_PCM\\007E.MUS", "tavira_115.wav"},
        {1, 1, "VX01_PCM\\0111.MUS", "pelune_001.wav"},
        {1, 114, "VX01_PCM\\0182.MUS", "pelune_114.wav"},
        {2, 1, "VX02_PCM\\020E.MUS", "bisse_001.wav"},
        {2, 124, "VX02_PCM\\0D01.MUS", "bisse_124.wav"},
        {3, 1, "VX03_PCM\\0311.MUS", "lufa_001.wav"},
        {3, 165, "VX03_PCM\\0B01.MUS", "lufa_165.wav"},
        {4, 1, "VX04_PCM\\040D.MUS", "kesiro_001.wav"},
        {4, 127, "VX04_PCM\\049F.MUS", "kesiro_127.wav"},
        {5, 1, "VX05_PCM\\0511.MUS", "oze_001.wav"},
        {5, 101, "VX09_PCM\\0A67.MUS", "oze_101.wav"},
        {6, 1, "VX06_PCM\\060E.MUS", "sanoha_001.wav"},
        {6, 182, "VX06_PCM\\0C01.MUS", "sanoha_182.wav"},
        {7, 1, "VX07_PCM\\0700.MUS", "dolka_001.wav"},
        {7, 107, "VX07_PCM\\0785.MUS", "dolka_107.wav"},
        {8, 1, "VX08_PCM\\0800.MUS", "maou_001.wav"},
        {8, 59, "VX08_PCM\\08FF.MUS", "maou_059.wav"},
        {9, 1, "VX09_PCM\\0900.MUS", "yosei_001.wav"},
        {9, 292, "VX09_PCM\\0AFD.MUS", "yosei_292.wav"},
        {10, 1, "VX04_PCM\\0F00.MUS", "effect_001.wav"},
        {10, 11, "VX06_PCM\\0AFF.MUS", "effect_011.wav"},
        {11, 1, "END_PCM\\0E00.MUS", "end_001.wav"},
        {11, 185, "END_PCM\\0EBF.MUS", "end_185.wav"},
        {12, 1, "096F.MUS", "opening_001.wav"},
        {12, 18, "0980.MUS", "opening_018.wav"},
        {13, 1, "0F80.MUS", "omake_001.wav"},
        {13, 9, "0F88.MUS", "omake_009.wav"},
        {14, 1, "0F89.MUS", "aisatu_001.wav"},
        {14, 10, "0F92.MUS", "aisatu_010.wav"},
    };
    const int counts[] = {115, 114, 124, 165, 127, 101, 182, 107, 59, 292, 11, 185, 18, 9, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir work;
        std::string number = std::to_string(c.number);
        bool bonus = c.category == 13;
        RunResult result = test::run_vxtract("q\n" + std::to_string(c.category) + "\n" + number +
                                                 (bonus ? "\n" : "\n" + number + "\n"),
                                             work.path, DEMO_DISC);
        std::string relative = c.disc_file;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        std::string source = test::read_file(fs::path(DEMO_DISC) / relative);
        EXPECT_EQ(result.out,
                  bonus ? test::drive_prompt + test::category_menu + test::bonus_menu + "? "
                        : test::range_dialogue(counts[c.category]));
        EXPECT_EQ(result.err,
                  test::sample_progress(c.number, std::string("q:\\") + c.disc_file, c.name,
                                        static_cast<std::int64_t>(source.size())));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(test::folder_entries(work.path), std::vector<std::string>{c.name});
        EXPECT_EQ(test::read_file(work.path / c.name), test::wave_bytes(source));
    }
}

}  // namespace
