// The built program driven as a user drives it: answers on standard input,
// both output streams captured apart, a temporary current directory and a
// small disc made for the test. The runs that fail on the way have suites of
// their own: of the source, of the output, of an interruption.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/extraction_fixture.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace {

using test::RunResult;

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

// The drive variable as users write it: in the double quotes that cmd's set
// keeps, and with ~ for the home folder, which a quoting shell leaves alone.
TEST_F(Extraction, DriveVariableInQuotesOrFromTheHomeFolder) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    const test::Environment plain = test::vxtract_environment_for_root(disc.path);
    const std::string root = *plain.at("VXTRACT_DRIVE_Q");
    // The home folder holds the disc's folder: on Linux as HOME names it,
    // under Wine as the link to it in the profile that Wine gives the
    // program, whatever USERPROFILE said; and Windows' separator follows ~.
    test::TempDir home;
    fs::path profile = home.path;
    std::string from_home = "~/" + disc.path.filename().string();
#ifdef VXTRACT_WINE_ROOT
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    profile = fs::path(VXTRACT_WINE_ROOT) / "prefix" / "drive_c" / "users" / user->pw_name;
    from_home = "~\\" + disc.path.filename().string();
#endif
    fs::create_directory_symlink(disc.path, profile / disc.path.filename());
    struct Case {
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"in quotes", "\"" + root + "\""},
        {"from the home folder", from_home},
        {"from the home folder, in quotes", "\"" + from_home + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work.path);
        fs::create_directory(work.path);
        test::Environment environment = plain;
        environment["VXTRACT_DRIVE_Q"] = c.value;
        if (!test::under_wine()) {
            environment["HOME"] = home.path.string();
        }
        RunResult result = test::run_vxtract_in("q\n5\n17\n17\n", work.path, environment);
        EXPECT_EQ(result.err,
                  test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 10));
        EXPECT_EQ(output("oze_017.wav"), test::wave_bytes(test::counting_bytes(10)));
    }
    fs::remove(profile / disc.path.filename());
}

// POSIX tells VXTRACT_DRIVE_q from VXTRACT_DRIVE_Q: where only the first is
// set, the line that says the drive cannot be used names it.
TEST_F(Extraction, LowerCaseDriveVariableIsNamed) {
    if (test::under_wine()) {
        GTEST_SKIP() << "Windows' variables are one whatever their case";
    }
    if (fs::exists("/mnt/q")) {
        GTEST_SKIP() << "/mnt/q, the root of a letter without its variable, exists here";
    }
    put("VX05_PCM/0521.MUS", test::counting_bytes(10));
    RunResult result = test::run_vxtract_in(
        "q\n5\n17\n17\n", work.path,
        {{"VXTRACT_DRIVE_Q", std::nullopt}, {"VXTRACT_DRIVE_q", disc.path.string()}});
    expect_ended_in_probe(result, "\nfile not found ", "q:\\VX05_PCM\\0521.MUS",
                          {"drive q: /mnt/q does not exist; VXTRACT_DRIVE_q is set, but the "
                           "variable is VXTRACT_DRIVE_Q, with the letter in upper case"});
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

// Whatever the name held is replaced by a file of its own, with the
// permissions that a plain create gives: a file of other permissions, a link
// whose target is never written, a link to a device.
TEST_F(Extraction, ExistingOutputIsReplaced) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(100));
    const fs::path wave = work.path / "oze_017.wav";
    const fs::path target = work.path / "target.wav";
    const std::string target_bytes(5000, 'x');
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& wave, const fs::path& target);
    };
    const Case cases[] = {
        {"a file that only its owner may read",
         [](const fs::path& at, const fs::path&) {
             test::write_file(at, std::string(5000, 'x'));
             fs::permissions(at, fs::perms::owner_read);
         }},
        {"a link to a file",
         [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }},
        {"a link to /dev/full",
         [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/full", at); }},
        {"a link to nothing",
         [](const fs::path& at, const fs::path&) { fs::create_symlink("nowhere/x.wav", at); }},
    };
    // The mask that a plain create meets, as this process has it.
    const mode_t mask = umask(0);
    umask(mask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (test::under_wine() && std::string(c.name) == "a link to /dev/full") {
            // Wine refuses to replace what is no regular file, as Windows
            // replaces no device: the link stays, and the run says so.
            continue;
        }
        fs::remove_all(work.path);
        fs::create_directory(work.path);
        test::write_file(target, target_bytes);
        c.prepare(wave, target);
        RunResult result = run("q\n5\n17\n17\n");
        EXPECT_EQ(result.err,
                  test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 100));
        // Not read through a link that stayed.
        ASSERT_EQ(fs::symlink_status(wave).type(), fs::file_type::regular);
        EXPECT_EQ(output("oze_017.wav"), test::wave_bytes(test::counting_bytes(100)));
        EXPECT_EQ(test::read_file(target), target_bytes);
        EXPECT_EQ(test::folder_entries(work.path),
                  (std::vector<std::string>{"oze_017.wav", "target.wav"}));
        struct stat made {};
        ASSERT_EQ(stat(wave.c_str(), &made), 0);
        if (!test::under_wine()) {
            EXPECT_EQ(made.st_mode & 07777, 0666 & ~mask);
        }
    }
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
