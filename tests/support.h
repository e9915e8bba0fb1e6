// Helpers of the tests: the built programs run as a user runs them, and an
// encoder of Japanese texts independent of the program; with the files and
// folders of tests/helpers.h.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/helpers.h"

namespace test {

// How a child ended: the status it exited with, or the signal that ended it.
// It compares with an exit status, and a test's failure shows it as
// "exit status 1" or "killed by SIGSEGV (Segmentation fault)".
struct ExitStatus {
    int code = -1;   // the exit status, or -1 when the process did not exit
    int signal = 0;  // the signal that ended it, if one did
};
inline bool operator==(const ExitStatus& ended, int code) {
    return ended.signal == 0 && ended.code == code;
}
inline bool operator==(int code, const ExitStatus& ended) {
    return ended == code;
}
inline bool operator!=(const ExitStatus& ended, int code) {
    return !(ended == code);
}
inline bool operator!=(int code, const ExitStatus& ended) {
    return !(ended == code);
}
inline bool operator==(const ExitStatus& one, const ExitStatus& other) {
    return one.code == other.code && one.signal == other.signal;
}
inline bool operator!=(const ExitStatus& one, const ExitStatus& other) {
    return !(one == other);
}
// "SIGSEGV", or "signal 99" for one without a name here.
std::string signal_name(int signal);
std::ostream& operator<<(std::ostream& stream, const ExitStatus& ended);

struct RunResult {
    std::string out;
    std::string err;
    ExitStatus status;
};

// Variables for a child's environment: a value replaces the variable, none
// removes it.
using Environment = std::map<std::string, std::optional<std::string>>;

// An answer sent once what standard output has shown since the last answer ends
// with `after` (at once when it is empty), as a user answers a prompt once it
// shows.
struct Answer {
    std::string after;
    std::string text;
};

// Runs the program with the given arguments in the folder, with `input` on its
// standard input and the environment changed as given. A run that outlasts
// two minutes is killed and fails the test.
RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const std::string& input,
                      const std::filesystem::path& folder, const Environment& environment = {});
// The same with the answers sent one at a time; standard input is closed after
// the last. An answer whose prompt never comes fails the test.
RunResult run_dialogue(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::vector<Answer>& answers, const std::filesystem::path& folder,
                       const Environment& environment = {});

// The program under test: the built vxtract, or the Windows build under Wine
// when this test program was built for it.
bool under_wine();
// The command that starts it: an exec prefix such as wine, then the program.
std::vector<std::string> vxtract_command();
// Its environment with drive Q mapped to `disc`: the variable on Linux, the
// drive of the private Wine prefix under Wine.
Environment vxtract_environment(const std::filesystem::path& disc);
// Its environment with drive Q named by VXTRACT_DRIVE_Q as `root`: a folder,
// an image, a CUE sheet or a device; under Wine by its Windows path (Z:\...),
// and Wine's own drive Q removed.
Environment vxtract_environment_for_root(const std::filesystem::path& root);
// Its standard output or error as the tests expect it: under Wine every line
// end must be "\r\n" and reads as "\n"; a bare "\n" or "\r" fails the test.
std::string from_host_line_ends(const std::string& text);

// vxtract-whole-disc under test, the built one or the Windows build under Wine,
// run with the arguments in the folder; its output with the host's line ends
// read as "\n".
RunResult run_whole_disc(const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, const Environment& environment);
// The command that starts it.
std::vector<std::string> whole_disc_command();
// A path as the program under test names it: under Wine its Windows name,
// Z:\... for an absolute one.
std::string host_path(const std::filesystem::path& path);

// The built vxtract, driven like run_program, with drive Q mapped to `disc`.
RunResult run_vxtract(const std::string& input, const std::filesystem::path& folder,
                      const std::filesystem::path& disc,
                      const std::vector<std::string>& arguments = {});
// The same with drive Q named by VXTRACT_DRIVE_Q as `root`.
RunResult run_vxtract_on_root(const std::string& input, const std::filesystem::path& folder,
                              const std::filesystem::path& root);
// The same in an environment of the test's own, such as one made by
// vxtract_environment_for_root with a locale added.
RunResult run_vxtract_in(const std::string& input, const std::filesystem::path& folder,
                         const Environment& environment);
RunResult run_vxtract_dialogue(const std::vector<Answer>& answers,
                               const std::filesystem::path& folder,
                               const std::filesystem::path& disc);

// A text converted by glibc's iconv, such as UTF-8 to CP932.
std::string convert(const std::string& text, const char* from, const char* to);
inline std::string cp932(const std::string& utf8) {
    return convert(utf8, "UTF-8", "CP932");
}

// Starts the command on a new pseudo-terminal in raw mode, so that the bytes
// read from it are exactly those written, in the folder and with the
// environment changed as given; the child's process id, and the terminal in
// `terminal`.
int start_on_terminal(int& terminal, const std::vector<std::string>& command,
                      const std::filesystem::path& folder, const Environment& environment);

// Adds what a pseudo-terminal shows next; false once the program has closed it
// (EIO) or shown nothing for the time given.
bool read_terminal(int terminal, std::string& shown, int milliseconds);

// The line that explains a failure, last on standard error: `text`, then the
// system's reason for `error` when it is not 0 (strerror's words on Linux;
// under Wine FormatMessageW's, which need only be there), then `after`.
struct Explained {
    Explained(std::string line_text, int line_error = 0, std::string line_after = {})
        : text(std::move(line_text)), error(line_error), after(std::move(line_after)) {}
    std::string text;
    int error;
    std::string after;
};
// Checks that standard error is `before`, then the line of `explained` on a
// line of its own.
void expect_explained(const std::string& err, const std::string& before,
                      const Explained& explained);
// The drive line for an answer that is no letter, shown as `shown`.
std::string not_a_letter_line(const std::string& shown);

// The process whose current folder is `folder`, or -1 when none is.
int process_in_folder(const std::filesystem::path& folder);
// Waits until the process in `folder` has the file `path` open; its process
// id, or -1 when that did not happen within 30 seconds.
int wait_until_open(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace test
