// Helpers of the tests: temporary folders, files, the built programs run as a
#include "messages/root_problems.h"
// user runs them, and an encoder of Japanese texts independent of the program.
#include "messages/root_problems.h"
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/root_problems.h"
namespace test {
#include "messages/root_problems.h"
// A fresh folder, removed with everything in it when the object goes.
#include "messages/root_problems.h"
struct TempDir {
#include "messages/root_problems.h"
    TempDir();
#include "messages/root_problems.h"
    ~TempDir();
#include "messages/root_problems.h"
    TempDir(const TempDir&) = delete;
#include "messages/root_problems.h"
    TempDir& operator=(const TempDir&) = delete;
#include "messages/root_problems.h"
    std::filesystem::path path;
#include "messages/root_problems.h"
};
#include "messages/root_problems.h"
std::string read_file(const std::filesystem::path& path);
#include "messages/root_problems.h"
// Creates the file and any folder above it.
#include "messages/root_problems.h"
void write_file(const std::filesystem::path& path, const std::string& bytes);
#include "messages/root_problems.h"
// Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length.
#include "messages/root_problems.h"
std::string counting_bytes(std::size_t length);
#include "messages/root_problems.h"
struct RunResult {
#include "messages/root_problems.h"
    std::string out;
#include "messages/root_problems.h"
    std::string err;
#include "messages/root_problems.h"
    int status = -1;  // the exit status, or -1 when the process did not exit
#include "messages/root_problems.h"
    int signal = 0;  // the signal that ended it, if one did
#include "messages/root_problems.h"
};
#include "messages/root_problems.h"
// Variables for a child's environment: a value replaces the variable, none
#include "messages/root_problems.h"
// removes it.
#include "messages/root_problems.h"
using Environment = std::map<std::string, std::optional<std::string>>;
#include "messages/root_problems.h"
// An answer sent once what standard output has shown since the last answer ends
#include "messages/root_problems.h"
// with `after` (at once when it is empty), as a user answers a prompt once it
#include "messages/root_problems.h"
// shows.
#include "messages/root_problems.h"
struct Answer {
#include "messages/root_problems.h"
    std::string after;
#include "messages/root_problems.h"
    std::string text;
#include "messages/root_problems.h"
};
#include "messages/root_problems.h"
// Runs the program with the given arguments in the folder, with `input` on its
#include "messages/root_problems.h"
// standard input and the environment changed as given. A run that outlasts
#include "messages/root_problems.h"
// two minutes is killed and fails the test.
#include "messages/root_problems.h"
RunResult run_program(const std::filesystem::path& program,
#include "messages/root_problems.h"
                      const std::vector<std::string>& arguments, const std::string& input,
#include "messages/root_problems.h"
                      const std::filesystem::path& folder, const Environment& environment = {});
#include "messages/root_problems.h"
// The same with the answers sent one at a time; standard input is closed after
#include "messages/root_problems.h"
// the last. An answer whose prompt never comes fails the test.
#include "messages/root_problems.h"
RunResult run_dialogue(const std::filesystem::path& program,
#include "messages/root_problems.h"
                       const std::vector<std::string>& arguments,
#include "messages/root_problems.h"
                       const std::vector<Answer>& answers, const std::filesystem::path& folder,
#include "messages/root_problems.h"
                       const Environment& environment = {});
#include "messages/root_problems.h"
// The program under test: the built vxtract, or the Windows build under Wine
#include "messages/root_problems.h"
// when this test program was built for it.
#include "messages/root_problems.h"
bool under_wine();
#include "messages/root_problems.h"
// The command that starts it: an exec prefix such as wine, then the program.
#include "messages/root_problems.h"
std::vector<std::string> vxtract_command();
#include "messages/root_problems.h"
// Its environment with drive Q mapped to `disc`: the variable on Linux, the
#include "messages/root_problems.h"
// drive of the private Wine prefix under Wine.
#include "messages/root_problems.h"
Environment vxtract_environment(const std::filesystem::path& disc);
#include "messages/root_problems.h"
// Its environment with drive Q named by VXTRACT_DRIVE_Q as `root`: a folder,
#include "messages/root_problems.h"
// an image, a CUE sheet or a device; under Wine by its Windows path (Z:\...),
#include "messages/root_problems.h"
// and Wine's own drive Q removed.
#include "messages/root_problems.h"
Environment vxtract_environment_for_root(const std::filesystem::path& root);
#include "messages/root_problems.h"
// Its standard output or error as the tests expect it: under Wine every line
#include "messages/root_problems.h"
// end must be "\r\n" and reads as "\n"; a bare "\n" or "\r" fails the test.
#include "messages/root_problems.h"
std::string from_host_line_ends(const std::string& text);
#include "messages/root_problems.h"
// vxtract-whole-disc under test, the built one or the Windows build under Wine,
#include "messages/root_problems.h"
// run with the arguments in the folder; its output with the host's line ends
#include "messages/root_problems.h"
// read as "\n".
#include "messages/root_problems.h"
RunResult run_whole_disc(const std::vector<std::string>& arguments,
#include "messages/root_problems.h"
                         const std::filesystem::path& folder, const Environment& environment);
#include "messages/root_problems.h"
// The command that starts it.
#include "messages/root_problems.h"
std::vector<std::string> whole_disc_command();
#include "messages/root_problems.h"
// A path as the program under test names it: under Wine its Windows name,
#include "messages/root_problems.h"
// Z:\... for an absolute one.
#include "messages/root_problems.h"
std::string host_path(const std::filesystem::path& path);
#include "messages/root_problems.h"
// The built vxtract, driven like run_program, with drive Q mapped to `disc`.
#include "messages/root_problems.h"
RunResult run_vxtract(const std::string& input, const std::filesystem::path& folder,
#include "messages/root_problems.h"
                      const std::filesystem::path& disc,
#include "messages/root_problems.h"
                      const std::vector<std::string>& arguments = {});
#include "messages/root_problems.h"
// The same with drive Q named by VXTRACT_DRIVE_Q as `root`.
#include "messages/root_problems.h"
RunResult run_vxtract_on_root(const std::string& input, const std::filesystem::path& folder,
#include "messages/root_problems.h"
                              const std::filesystem::path& root);
#include "messages/root_problems.h"
// The same in an environment of the test's own, such as one made by
#include "messages/root_problems.h"
// vxtract_environment_for_root with a locale added.
#include "messages/root_problems.h"
RunResult run_vxtract_in(const std::string& input, const std::filesystem::path& folder,
#include "messages/root_problems.h"
                         const Environment& environment);
#include "messages/root_problems.h"
RunResult run_vxtract_dialogue(const std::vector<Answer>& answers,
#include "messages/root_problems.h"
                               const std::filesystem::path& folder,
#include "messages/root_problems.h"
                               const std::filesystem::path& disc);
#include "messages/root_problems.h"
// A text converted by glibc's iconv, such as UTF-8 to CP932.
#include "messages/root_problems.h"
std::string convert(const std::string& text, const char* from, const char* to);
#include "messages/root_problems.h"
inline std::string cp932(const std::string& utf8) {
#include "messages/root_problems.h"
    return convert(utf8, "UTF-8", "CP932");
#include "messages/root_problems.h"
}
#include "messages/root_problems.h"
// Starts the command on a new pseudo-terminal in raw mode, so that the bytes
#include "messages/root_problems.h"
// read from it are exactly those written, in the folder and with the
#include "messages/root_problems.h"
// environment changed as given; the child's process id, and the terminal in
#include "messages/root_problems.h"
// `terminal`.
#include "messages/root_problems.h"
int start_on_terminal(int& terminal, const std::vector<std::string>& command,
#include "messages/root_problems.h"
                      const std::filesystem::path& folder, const Environment& environment);
#include "messages/root_problems.h"
// Adds what a pseudo-terminal shows next; false once the program has closed it
#include "messages/root_problems.h"
// (EIO) or shown nothing for the time given.
#include "messages/root_problems.h"
bool read_terminal(int terminal, std::string& shown, int milliseconds);
#include "messages/root_problems.h"
// The line that explains a failure, last on standard error: `text`, then the
#include "messages/root_problems.h"
// system's reason for `error` when it is not 0 (strerror's words on Linux;
#include "messages/root_problems.h"
// under Wine FormatMessageW's, which need only be there), then `after`.
#include "messages/root_problems.h"
struct Explained {
#include "messages/root_problems.h"
    Explained(std::string line_text, int line_error = 0, std::string line_after = {})
#include "messages/root_problems.h"
        : text(std::move(line_text)), error(line_error), after(std::move(line_after)) {
    }
#include "messages/root_problems.h"
    std::string text;
#include "messages/root_problems.h"
    int error;
#include "messages/root_problems.h"
    std::string after;
#include "messages/root_problems.h"
};
#include "messages/root_problems.h"
// Checks that standard error is `before`, then the line of `explained` on a
#include "messages/root_problems.h"
// line of its own.
#include "messages/root_problems.h"
void expect_explained(const std::string& err, const std::string& before,
#include "messages/root_problems.h"
                      const Explained& explained);
#include "messages/root_problems.h"
// The drive line for an answer that is no letter, shown as `shown`.
#include "messages/root_problems.h"
std::string not_a_letter_line(const std::string& shown);
#include "messages/root_problems.h"
// The process whose current folder is `folder`, or -1 when none is.
#include "messages/root_problems.h"
int process_in_folder(const std::filesystem::path& folder);
#include "messages/root_problems.h"
// Waits until the process in `folder` has the file `path` open; its process
#include "messages/root_problems.h"
// id, or -1 when that did not happen within 30 seconds.
#include "messages/root_problems.h"
int wait_until_open(const std::filesystem::path& folder, const std::filesystem::path& path);
#include "messages/root_problems.h"
// The file names in a folder, sorted.
#include "messages/root_problems.h"
std::vector<std::string> folder_entries(const std::filesystem::path& folder);
#include "messages/root_problems.h"
}  // namespace test
#include "messages/root_problems.h"
