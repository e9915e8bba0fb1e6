// The built program on a terminal: a pseudo-terminal in raw mode, so that the
// bytes read from it are exactly those the program wrote, in the order it
// wrote them to standard output and standard error together.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/plain_text.h"
#include "platform/terminal_charset.h"
#include "tests/pty.h"
#include "tests/support.h"
#include "tests/texts.h"

namespace {

namespace fs = std::filesystem;

std::string utf8(const std::string& cp932_bytes) {
    return test::convert(cp932_bytes, "CP932", "UTF-8");
}

class Terminal : public testing::Test {
  protected:
    // Starts vxtract on the terminal with the locale variables given.
    void start(const char* lang, const fs::path& root = {}) {
        ASSERT_TRUE(
            program.start({VXTRACT_BINARY}, work.path,
                          {{"LC_ALL", std::nullopt},
                           {"LC_CTYPE", std::nullopt},
                           {"LANGUAGE", std::nullopt},
                           {"LANG", lang},
                           {"VXTRACT_DRIVE_Q", (root.empty() ? disc.path : root).string()}}));
    }

    // Everything the program shows until `ending` has arrived, or until it
    // stops writing for five seconds, which a prompt that was held back causes.
    std::string read_until(const std::string& ending) {
        return program.read_until_end(ending, 5000);
    }

    // The rest of what the program shows, and its exit status.
    std::string read_to_end() {
        std::string shown;
        while (program.read_more(shown, 10000)) {
        }
        int status = program.wait();
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ending_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return shown;
    }

    void type(const std::string& answer) { program.type(answer); }

    test::TempDir disc;
    test::TempDir work;
    test::OnTerminal program;
    int exit_status = -1;
    int ending_signal = 0;
};

TEST_F(Terminal, DialogueArrivesAsUtf8PromptByPrompt) {
    test::write_file(disc.path / "VX05_PCM" / "0521.MUS", test::counting_bytes(120000));
    test::write_file(disc.path / "VX05_PCM" / "0522.MUS", test::counting_bytes(1000));
    start("C.UTF-8");

    EXPECT_EQ(read_until("? "), utf8(test::drive_prompt));
    type("q\n");
    EXPECT_EQ(read_until("? "), utf8(test::category_menu));
    type("5\n");
    EXPECT_EQ(read_until("from? "), utf8(test::count_message(101)) + "from? ");
    type("17\n");
    EXPECT_EQ(read_until("to? "), "to? ");
    type("19\n");
    // Standard error and standard output in the order written: the headings
    // and dots, then the message for the missing third file.
    EXPECT_EQ(read_to_end(),
              test::sample_progress(17, "q:\\VX05_PCM\\0521.MUS", "oze_017.wav", 120000) +
                  test::sample_progress(18, "q:\\VX05_PCM\\0522.MUS", "oze_018.wav", 1000) +
                  "\n-- No.19 -- file name = q:\\VX05_PCM\\0523.MUS\ncheckig size ." +
                  "\nfile not found q:\\VX05_PCM\\0523.MUS\n" + "VX05_PCM/0523.MUS is not in " +
                  disc.path.string() + "\n");
    EXPECT_EQ(exit_status, 1);
    EXPECT_EQ(test::read_file(work.path / "oze_018.wav"),
              test::wave_bytes(test::counting_bytes(1000)));
}

TEST_F(Terminal, BonusMenuAndRangeMessageArriveAsUtf8) {
    start("C.UTF-8");
    EXPECT_EQ(read_until("? "), utf8(test::drive_prompt));
    type("q\n");
    EXPECT_EQ(read_until("? "), utf8(test::category_menu));
    type("13\n");
    EXPECT_EQ(read_until("? "), utf8(test::bonus_menu) + "? ");
    type("0\n");
    EXPECT_EQ(read_to_end(), utf8(test::range_message));
    EXPECT_EQ(exit_status, 1);
}

TEST_F(Terminal, PlainCLocaleIsShownAsUtf8) {
    start("C");
    EXPECT_EQ(read_until("? "), utf8(test::drive_prompt));
    type("q 99\n");
    EXPECT_EQ(read_to_end(), utf8(test::category_menu) + utf8(test::range_message));
}

TEST_F(Terminal, NonAsciiDriveLetterNamesNoDrive) {
    test::write_file(disc.path / "VX05_PCM" / "0521.MUS", test::counting_bytes(10));
    start("C.UTF-8");
    read_until("? ");
    // The first byte of a full-width q is the drive letter; the next two are no
    // number, so the category is rejected.
    type("\xEF\xBD\x91 5 17 17\n");
    EXPECT_EQ(read_to_end(), utf8(test::category_menu) + utf8(test::range_message));
}

// A named pipe stands for a slow drive: the test hands over the disc file step
// by step and sees each dot before it hands over more.
TEST_F(Terminal, EachDotShowsAsItsStepIsRead) {
    fs::create_directories(disc.path / "VX05_PCM");
    fs::path fifo = disc.path / "VX05_PCM" / "0521.MUS";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    auto hand_over = [](int end, std::size_t size) {
        std::string bytes(size, '\x5A');
        ASSERT_EQ(write(end, bytes.data(), bytes.size()), static_cast<ssize_t>(size));
    };
    start("C.UTF-8");
    read_until("? ");
    type("q 5 17 17\n");
    EXPECT_EQ(read_until("checkig size ."),
              utf8(test::category_menu) + utf8(test::count_message(101)) +
                  "from? to? \n-- No.17 -- file name = q:\\VX05_PCM\\0521.MUS\ncheckig size .");

    int size_probe = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(size_probe, 0);
    hand_over(size_probe, 51200);
    EXPECT_EQ(read_until("."), ".");
    hand_over(size_probe, 100);
    close(size_probe);
    EXPECT_EQ(read_until("writing file oze_017.wav ."),
              "ok.\nsize = 51300 byte\n\nwriting file oze_017.wav .");

    int copy = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(read_until("."), ".");  // before the first byte is read
    hand_over(copy, 51200);
    EXPECT_EQ(read_until("."), ".");
    hand_over(copy, 100);
    close(copy);
    EXPECT_EQ(read_to_end(), "done.\n");
    EXPECT_EQ(exit_status, 1);
}

// Ctrl-C at a prompt ends the program as SIGINT ends one.
TEST_F(Terminal, InterruptionAtAPromptEndsAsTheSignalDoes) {
    start("C.UTF-8");
    EXPECT_EQ(read_until("? "), utf8(test::drive_prompt));
    program.send(SIGINT);
    read_to_end();
    EXPECT_EQ(ending_signal, SIGINT);
}

// A root whose path holds Japanese, an accented letter and an emoji is shown
// as written: as it is on a UTF-8 terminal, in code page 932 with "?" for
// what it lacks in a log, which then reads with iconv.
const char* const foreign_folder = "ゲーム ü 🎮";

TEST_F(Terminal, RootPathIsShownAsWritten) {
    const fs::path root = work.path / foreign_folder / "game.iso";
    start("C.UTF-8", root);
    read_until("? ");
    type("q 5 17 17\n");
    const std::string shown = read_to_end();
    EXPECT_TRUE(
        ends_with(shown, "\nfile not found q:\\VX05_PCM\\0521.MUS\ndrive q: " + root.string() +
                             " does not exist; set VXTRACT_DRIVE_Q to the disc's folder, "
                             "image or device\n"))
        << shown;
}

TEST(RedirectedStreams, RootPathInALogIsCodePage932) {
    test::TempDir work;
    const fs::path folder = work.path / foreign_folder;
    fs::create_directory(folder);
    const fs::path root = folder / "game.iso";
    for (const char* lang : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(lang);
        test::RunResult result = test::run_program(
            VXTRACT_BINARY, {}, "q 5 17 17\n", folder,
            {{"LANG", lang}, {"LC_ALL", lang}, {"VXTRACT_DRIVE_Q", root.string()}});
        const std::string line = "drive q: " + work.path.string() + "/" + test::cp932("ゲーム") +
                                 " ? ?/game.iso does not exist; set "
                                 "VXTRACT_DRIVE_Q to the disc's folder, image or device\n";
        EXPECT_TRUE(ends_with(result.err, "checkig size .\n" + line)) << result.err;
        EXPECT_NE(test::convert(result.err, "CP932", "UTF-8").find("ゲーム ? ?"),
                  std::string::npos);
    }
}

// Control characters of a host's text would act on a terminal: they show as
// "?", C1 ones written in UTF-8 included.
TEST(RedirectedStreams, ControlCharactersOfAPathShowAsQuestionMarks) {
    test::TempDir work;
    const fs::path root = work.path / "a\rdrive q: OK\x7f\xc2\x9b.iso";
    test::RunResult result = test::run_program(VXTRACT_BINARY, {}, "q 5 17 17\n", work.path,
                                               {{"VXTRACT_DRIVE_Q", root.string()}});
    EXPECT_TRUE(
        ends_with(result.err, "drive q: " + work.path.string() +
                                  "/a?drive q: OK??.iso does not exist; set VXTRACT_DRIVE_Q "
                                  "to the disc's folder, image or device\n"))
        << result.err;
}

// Redirected, the same locale changes no byte.
TEST(RedirectedStreams, StayShiftJisWhateverTheLocale) {
    test::TempDir disc;
    test::TempDir work;
    for (const char* lang : {"C.UTF-8", "C"}) {
        test::RunResult result = test::run_program(VXTRACT_BINARY, {}, "q\n13\n0\n", work.path,
                                                   {{"LANG", lang}, {"LC_ALL", lang}});
        EXPECT_EQ(result.out, test::drive_prompt + test::category_menu + test::bonus_menu + "? " +
                                  test::range_message);
    }
}

TEST(TerminalCharset, MissingCharactersBecomeQuestionMarks) {
    struct Case {
        std::string text;
        const char* charset;
        std::string shown;
    };
    const Case cases[] = {
        {test::cp932("ドライブ A なら a\n"), "ISO-8859-1", "???? A ?? a\n"},
        {test::cp932("（例）q:\\VX05_PCM"), "ASCII", "???q:\\VX05_PCM"},
        {test::cp932("３０番"), "UTF-8", "３０番"},
        {test::cp932("３０番"), "EUC-JP", test::convert("３０番", "UTF-8", "EUC-JP")},
        // A lead byte without its trail byte, and one before an ASCII colon.
        {std::string("ab\x82"), "UTF-8", "ab?"},
        {std::string("\x82:\\0F80.MUS"), "UTF-8", "?:\\0F80.MUS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert_from_shift_jis(c.text, c.charset), c.shown) << c.charset;
    }
}

}  // namespace
