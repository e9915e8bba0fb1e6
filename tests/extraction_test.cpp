// The built program driven as a user drives it: answers on standard input,
// both output streams captured apart, a temporary current directory and a
// small disc made for the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
    std::string output(const std::string& name) { return test::read_file(work.path / name); }
    // The run of category 5's number 17 ended in the size probe with `message`,
    // before any WAVE file was begun.
    void expect_ended_in_probe(const RunResult& result, const std::string& message,
                               const std::string& disc_path, const std::string& probe_dots = "") {
        EXPECT_EQ(result.out, test::range_dialogue(101) + message + disc_path + "\n");
        EXPECT_EQ(result.err,
                  "\n-- No.17 -- file name = " + disc_path + "\ncheckig size ." + probe_dots);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(test::folder_entries(work.path).empty());
    }
    // The run of category 5's number 17, from q:\VX05_PCM\0521.MUS, passed its
    // size probe and ended in the copy with `message` after the copy's dots.
    void expect_ended_in_copy(const RunResult& result, const std::string& message,
                              const std::string& probe_dots, const std::string& size,
                              const std::string& copy_dots) {
        EXPECT_EQ(result.out, test::range_dialogue(101) + message);
        EXPECT_EQ(result.err, "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ." +
                                  probe_dots + "ok.\nsize = " + size +
                                  " byte\n\nwriting file oze_017.wav ." + copy_dots);
        EXPECT_EQ(result.status, 1);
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

// A log of both streams in one file keeps the order of writing.
TEST_F(Extraction, BothStreamsInOneFileKeepTheirOrder) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(700));
    RunResult result =
        test::run_program("/bin/sh", {"-c", "exec \"$0\" >log 2>&1", VXTRACT_BINARY}, "q 5 17 18\n",
                          work.path, {{"VXTRACT_DRIVE_Q", disc.path.string()}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(output("log"),
              test::range_dialogue(101) +
                  test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 700) +
                  "\n-- No.18 -- file name = q:\\VX05_PCM\\0522.MUS\ncheckig size ." +
                  "\nfile not found q:\\VX05_PCM\\0522.MUS\n");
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
    expect_ended_in_probe(run("\n5\n17\n17\n"), "\nfile not found ", "\n:\\VX05_PCM\\0521.MUS");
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
    EXPECT_EQ(result.err,
              test::sample_progress(1, "q:\\VX00_PCM\\000C.MUS", "tavira_001.wav", 60000) +
                  test::sample_progress(2, "q:\\VX00_PCM\\000D.MUS", "tavira_002.wav", 60000) +
                  "\n-- No.3 -- file name = q:\\VX00_PCM\\000E.MUS\ncheckig size .");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::folder_entries(work.path),
              (std::vector<std::string>{"tavira_001.wav", "tavira_002.wav"}));
    EXPECT_EQ(output("tavira_002.wav"), test::wave_bytes(test::counting_bytes(60000)));
}

// Linux shows a mounted CD in lower case, or with ";1" version suffixes.
TEST_F(Extraction, DiscNamesAreFoundWhateverTheirCaseOrVersion) {
    const char* layouts[] = {"vx05_pcm/0521.mus", "VX05_PCM/0521.MUS;1", "vx05_pcm/0521.mus;1",
                             "Vx05_Pcm/0521.Mus"};
    for (const char* layout : layouts) {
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

TEST_F(Extraction, OddByteCountKeepsItsCountAndPadsTheLastPair) {
    std::string source = test::counting_bytes(1001);
    put("VX05_PCM/0521.MUS", source);
    RunResult result = run("q\n5\n17\n17\n");
    EXPECT_EQ(result.err, test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 1001));
    std::string wave = output("oze_017.wav");
    ASSERT_EQ(wave.size(), 44U + 1002U);
    EXPECT_EQ(wave.substr(4, 4), std::string("\x0D\x04\x00\x00", 4));   // 1001 + 36
    EXPECT_EQ(wave.substr(40, 4), std::string("\xE9\x03\x00\x00", 4));  // 1001
    EXPECT_EQ(wave.substr(wave.size() - 2), std::string("\x00", 1) + source.back());
}

// A full disk: the output name leads to /dev/full.
TEST_F(Extraction, FailedWriteIsReportedInsteadOfDone) {
    put("VX05_PCM/0521.MUS", test::counting_bytes(100000));
    put("VX05_PCM/0522.MUS", test::counting_bytes(100));
    fs::create_symlink("/dev/full", work.path / "oze_017.wav");
    RunResult result = run("q\n5\n17\n18\n");
    EXPECT_EQ(result.out, test::range_dialogue(101) + "\nfile write  errror oze_017.wav\n");
    EXPECT_EQ(result.err.find("done."), std::string::npos);
    EXPECT_EQ(result.err.substr(0, result.err.find("writing")),
              "\n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size ..ok.\n"
              "size = 100000 byte\n\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(fs::exists(work.path / "oze_018.wav"));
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
    expect_ended_in_copy(run("q\n5\n17\n17\n"), "\nfile write  errror oze_017.wav\n", "", "100",
                         "");
}

TEST_F(Extraction, UnreadableDiscFileIsAReadError) {
    fs::create_directories(disc.path / "VX05_PCM" / "0521.MUS");
    expect_ended_in_probe(run("q\n5\n17\n17\n"), "\nfile read error ", "q:\\VX05_PCM\\0521.MUS");
}

TEST_F(Extraction, DiscFileOf2GiBIsTooLarge) {
    fs::create_directories(disc.path / "VX05_PCM");
    {
        int file = open((disc.path / "VX05_PCM" / "0521.MUS").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(ftruncate(file, off_t{1} << 31), 0);  // sparse: no disk is used
        close(file);
    }
    // Every dot of the 2^31 bytes counted.
    expect_ended_in_probe(run("q\n5\n17\n17\n"), "\nfile too large ", "q:\\VX05_PCM\\0521.MUS",
                          test::dots((std::int64_t{1} << 31) / 51200));
}

// A named pipe stands for a disc file that changes between the size probe and
// the copy: the test writes what each of the two readings finds.
class ChangingDiscFile : public Extraction {
  protected:
    void SetUp() override {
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
    expect_ended_in_copy(result, "\nfile read error q:\\VX05_PCM\\0521.MUS\n", ".", "60000", "..");
}

TEST_F(ChangingDiscFile, SourceGoneAtTheCopyLeavesAnEmptyFile) {
    std::thread writer([&] { serve(test::counting_bytes(600), true); });
    RunResult result = run("q\n5\n17\n17\n");
    writer.join();
    expect_ended_in_copy(result, "\nfile not found q:\\VX05_PCM\\0521.MUS\n", "", "600", "");
    ASSERT_TRUE(fs::exists(work.path / "oze_017.wav"));
    EXPECT_EQ(fs::file_size(work.path / "oze_017.wav"), 0U);
}

}  // namespace
