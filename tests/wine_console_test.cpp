// The Windows build on a console: under Wine, on a pseudo-terminal with a
// UTF-8 locale. Wine's console draws a screen rather than passing bytes on, so
// the test reads the text that the screen shows. The Japanese reads right there
// only when the program writes Unicode to the console: Shift_JIS bytes passed
// through would show as other characters.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/texts.h"

namespace {

using Clock = std::chrono::steady_clock;

// The text of a stream of terminal output: escape sequences and carriage
// returns dropped.
std::string screen_text(const std::string& raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\x1b' && i + 1 < raw.size()) {
            char kind = raw[++i];
            if (kind == '[') {
                while (i + 1 < raw.size() && !(raw[i + 1] >= '@' && raw[i + 1] <= '~')) {
                    ++i;
                }
                ++i;
            } else if (kind == ']') {
                while (i + 1 < raw.size() && raw[i + 1] != '\a' && raw[i + 1] != '\x1b') {
                    ++i;
                }
                ++i;
            }
            continue;
        }
        if (c != '\r') {
            text += c;
        }
    }
    return text;
}

// The lines of a text with their trailing blanks dropped, as the screen shows
// them; empty lines left out.
std::vector<std::string> shown_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

class WineConsole : public testing::Test {
  protected:
    void SetUp() override {
        test::Environment environment = test::vxtract_environment(disc.path);
        environment["LANG"] = "C.UTF-8";
        environment["LC_ALL"] = std::nullopt;
        environment["TERM"] = "xterm";
        // Raw from the start: keys typed before Wine's console has set up the
        // terminal reach it unchanged, Enter as "\r".
        child = test::start_on_terminal(terminal, test::vxtract_command(), work.path, environment);
        ASSERT_GE(child, 0);
    }

    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (terminal >= 0) {
            close(terminal);
        }
    }

    // Reads until every line of `text` (as the program writes it, Shift_JIS)
    // has been shown since the last answer, in order and in UTF-8; false after 30 seconds
    // without it, which a prompt held back causes. Wine's console takes
    // seconds to start when the first key is typed.
    bool wait_for(const std::string& text) {
        std::vector<std::string> wanted = shown_lines(test::convert(text, "CP932", "UTF-8"));
        auto deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            if (shows_all(wanted)) {
                return true;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !read_more(static_cast<int>(left.count()))) {
                return shows_all(wanted);
            }
        }
    }

    bool shows_all(const std::vector<std::string>& wanted) const {
        std::string shown = screen_text(raw.substr(answered_at));
        std::size_t from = 0;
        for (const std::string& line : wanted) {
            from = shown.find(line, from);
            if (from == std::string::npos) {
                return false;
            }
            from += line.size();
        }
        return true;
    }

    bool read_more(int milliseconds) { return test::read_terminal(terminal, raw, milliseconds); }

    // Enter is a carriage return on this console.
    void type(const std::string& answer) {
        answered_at = raw.size();
        std::string keys = answer + "\r";
        ASSERT_EQ(write(terminal, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    int wait_for_exit() {
        int status = 0;
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                return -1;
            }
            read_more(100);
        }
        child = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string shown_since_answer() const { return screen_text(raw.substr(answered_at)); }

    test::TempDir disc;
    test::TempDir work;
    int terminal = -1;
    pid_t child = -1;
    std::string raw;
    std::size_t answered_at = 0;
};

TEST_F(WineConsole, DialogueReadsAsUnicodePromptByPrompt) {
    test::write_file(disc.path / "0F83.MUS", test::counting_bytes(60000));
    ASSERT_TRUE(wait_for(test::drive_prompt)) << shown_since_answer();
    type("q");
    ASSERT_TRUE(wait_for(test::category_menu)) << shown_since_answer();
    type("13");
    ASSERT_TRUE(wait_for(test::bonus_menu + "? ")) << shown_since_answer();
    type("4");
    // The heading, the dots of the probe and the copy, in the order written.
    ASSERT_TRUE(
        wait_for("-- No.4 -- file name = q:\\0F83.MUS\ncheckig size ..ok.\n"
                 "size = 60000 byte\nwriting file omake_004.wav ...done.\n"))
        << shown_since_answer();
    EXPECT_EQ(wait_for_exit(), 1);
    EXPECT_EQ(test::read_file(work.path / "omake_004.wav"),
              test::wave_bytes(test::counting_bytes(60000)));
}

TEST_F(WineConsole, RangeMessageReadsAsUnicode) {
    ASSERT_TRUE(wait_for(test::drive_prompt)) << shown_since_answer();
    type("q");
    ASSERT_TRUE(wait_for(test::category_menu)) << shown_since_answer();
    type("5");
    ASSERT_TRUE(wait_for(test::count_message(101) + "from? ")) << shown_since_answer();
    type("0");
    ASSERT_TRUE(wait_for("to? ")) << shown_since_answer();
    type("3");
    ASSERT_TRUE(wait_for(test::range_message)) << shown_since_answer();
    EXPECT_EQ(wait_for_exit(), 1);
}

}  // namespace
