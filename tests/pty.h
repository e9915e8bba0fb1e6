// A program under test on a pseudo-terminal of its own, as a user at a
// terminal runs it: what it shows read as it comes, answers typed, signals
// sent, and its end waited for. The program is ended by its id, with its
// process group, when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support.h"

namespace test {

class OnTerminal {
  public:
    OnTerminal() = default;
    ~OnTerminal();
    OnTerminal(const OnTerminal&) = delete;
    OnTerminal& operator=(const OnTerminal&) = delete;

    // Starts the command in the folder with the environment changed as given;
    // false when it cannot be started. One program at a time.
    bool start(const std::vector<std::string>& command, const std::filesystem::path& folder,
               const Environment& environment);
    // Adds what it shows next to `shown`; false once it has closed the
    // terminal or shown nothing for the time given.
    bool read_more(std::string& shown, int milliseconds);
    // Reads on until `shown` holds `text`, or
    // until it shows nothing for the time given.
    void read_until_found(std::string& shown, const std::string& text, int milliseconds);
    // What it shows until `ending` ends it, or until it shows nothing for
    // the time given.
    std::string read_until_end(const std::string& ending, int milliseconds);
    void type(const std::string& answer);
    // To the program alone, or to its whole process group as Ctrl-C at the
    // terminal sends it.
    void send(int signal_number, bool whole_group = false);
    // Waits for the program to end: its wait status.
    int wait();
    pid_t id() const { return child_; }

  private:
    void end();

    int terminal_ = -1;
    pid_t child_ = -1;
};

}  // namespace test
