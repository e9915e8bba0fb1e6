/*
 * Keeps at most one program and its terminal, with -1 standing for none in either member. Starting
 * another first kills and reaps the earlier one, as destruction does, while waiting clears the id
 * so that a reaped process is never signalled later. Reading goes through one timed call that the
 * two longer reads repeat.
 */
#include "tests/pty.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/plain_text.h"

namespace test {

OnTerminal::~OnTerminal() {
    end();
}

void OnTerminal::end() {
    if (child_ > 0) {
        // The terminal made it the leader of a process group of its own.
        kill(-child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }
    if (terminal_ >= 0) {
        close(terminal_);
        terminal_ = -1;
    }
}

bool OnTerminal::start(const std::vector<std::string>& command, const std::filesystem::path& folder,
                       const Environment& environment) {
    end();
    child_ = start_on_terminal(terminal_, command, folder, environment);
    return child_ > 0;
}

bool OnTerminal::read_more(std::string& shown, int milliseconds) {
    return read_terminal(terminal_, shown, milliseconds);
}

void OnTerminal::read_until_found(std::string& shown, const std::string& text, int milliseconds) {
    // The whole text is searched again after each read, so a match split between two reads is
    // found.
    while (shown.find(text) == std::string::npos && read_more(shown, milliseconds)) {
    }
}

std::string OnTerminal::read_until_end(const std::string& ending, int milliseconds) {
    std::string shown;
    // The ending must be last when a read returns; if more text arrives with it, reading goes on
    // until the terminal closes or falls quiet.
    while (!ends_with(shown, ending) && read_more(shown, milliseconds)) {
    }
    return shown;
}

void OnTerminal::type(const std::string& answer) {
    ASSERT_EQ(write(terminal_, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
}

void OnTerminal::send(int signal_number, bool whole_group) {
    ASSERT_GT(child_, 0);
    kill(whole_group ? -child_ : child_, signal_number);
}

int OnTerminal::wait() {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return status;
}

}  // namespace test
