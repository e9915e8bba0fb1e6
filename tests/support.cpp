/*
 * Starts programs as child processes, feeds their standard input, gathers both outputs and reports
 * how they ended, for tests to compare. The run functions build a list of answers and an
 * environment and meet in run_with_answers, which spawns the child on three pipes, trades data
 * with it in one poll loop and then reaps it. Under Wine the same path is used with "wine" as the
 * program and the built binary as its first argument, and the output's line ends are checked and
 * reduced afterwards. The Wine environment functions change a drive link on disk that runs share,
 * so the environment must be made just before the run that uses it. The rest compares error text,
 * looks up processes through /proc, converts encodings and drives a child on a pseudo-terminal.
 */
#include "tests/support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/plain_text.h"

extern char** environ;

namespace test {

namespace {

// A file descriptor, closed when the object goes or when closed early.
class Descriptor {
  public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~Descriptor() { close(); }
    // The source is left at -1, so its destructor closes nothing and the number is closed once, by
    // the new owner.
    Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            // The descriptor already held is closed first, or overwriting its number would leak
            // it; the check for self-assignment keeps this from closing the one being moved.
            close();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    int get() const { return descriptor_; }
    bool is_open() const { return descriptor_ >= 0; }
    void close() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            // Resetting to -1 makes a second close do nothing, so an early close and the
            // destructor can both run. A number kept here could by then belong to another open
            // file.
            descriptor_ = -1;
        }
    }

  private:
    int descriptor_;
};

struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};

Pipe make_pipe() {
    std::array<int, 2> ends{};
    // Close-on-exec keeps the child from inheriting the pipe ends themselves. If it held a copy of
    // the write end of its own standard input, it would not see the end of input when this side
    // closes. The copies made by dup2 at the spawn do not carry the flag.
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2 failed: ") + std::strerror(errno));
    }
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

// Merges the changes into a copy of this process's environment. Going through a map means a
// changed name replaces its entry instead of appearing twice. With A=1 and B=2 inherited and the
// changes {A: none, B: "3"}, A is erased, B overwritten, and the result adds just "B=3" to the
// other variables.
std::vector<std::string> environment_with(const Environment& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        // The first equals sign splits the entry, so "X=a=b" gives the name X and the value "a=b".
        // Entries without one are dropped.
        std::size_t equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables) {
        texts.push_back(name + "=" + value);
    }
    return texts;
}

// Makes the null-terminated array that the exec and spawn calls take. The pointers lead into the
// strings of `texts`, which must outlive the result and must not be changed or resized while it is
// used.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A started child and this side's ends of its standard streams.
struct PipedChild {
    pid_t id = 0;
    Descriptor input;
    Descriptor output;
    Descriptor error;
};

// Spawns the program with each standard stream on a pipe and returns this side's ends. The child's
// ends stay in the local pipes and are closed here on return; were they kept open, the output
// pipes would not reach their end when the child exits. Throws when a pipe cannot be made or the
// program cannot be started.
PipedChild start_with_pipes(const std::filesystem::path& program,
                            const std::vector<std::string>& arguments,
                            const std::filesystem::path& folder, const Environment& environment) {
    Pipe input = make_pipe();
    Pipe output = make_pipe();
    Pipe error = make_pipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.read_end.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.write_end.get(), STDERR_FILENO);
    // The change of folder happens in the child alone, so this process keeps its own current
    // folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    // By convention the first argument is the program's own name, so it goes ahead of the given
    // ones.
    std::vector<std::string> argument_texts{program.string()};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointers_to(argument_texts);
    std::vector<std::string> environment_texts = environment_with(environment);
    std::vector<char*> envp = pointers_to(environment_texts);

    PipedChild child;
    const int spawned =
        posix_spawnp(&child.id, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The spawn call returns its error number instead of setting errno, so that number is what
    // goes to strerror.
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + program.string() + ": " +
                                 std::strerror(spawned));
    }
    child.input = std::move(input.write_end);
    child.output = std::move(output.read_end);
    child.error = std::move(error.read_end);
    return child;
}

// Appends what the stream has; closes it at its end.
void read_some(Descriptor& stream, std::string& text) {
    std::array<char, 65536> chunk;
    // Called after poll has reported the stream, so this returns what is there or the end without
    // waiting for a full chunk. A failed read closes the stream just as its end does, which lets
    // the loop in exchange_answers finish.
    const ssize_t got = read(stream.get(), chunk.data(), chunk.size());
    if (got > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(got));
    } else {
        stream.close();
    }
}

// What a child showed while it was sent its answers.
struct Exchange {
    std::string out;
    std::string err;
    std::size_t answers_sent = 0;
    bool timed_out = false;
};

// The failure message in run_with_answers spells this limit out as two minutes, so the two must
// change together.
constexpr auto run_limit = std::chrono::minutes(2);

// Sends the answers, each once its prompt has been shown since the one
// before, and reads both outputs meanwhile so that no pipe fills up, until
// the child has closed both or the time is up. Standard input is closed after
// the last answer, or once the child stops reading it.
Exchange exchange_answers(PipedChild& child, const std::vector<Answer>& answers) {
    Exchange exchange;
    std::size_t written = 0;  // of the answer being sent
    // Standard output up to here had been shown when the last answer went out.
    std::size_t answered_at = 0;
    // A steady clock, so that setting the system time during a run neither shortens nor stretches
    // the limit.
    const auto deadline = std::chrono::steady_clock::now() + run_limit;
    while (child.output.is_open() || child.error.is_open()) {
        // This comes before the lookup of the next answer: once the last one is sent the input is
        // closed, and the open check below then keeps the index inside the list. With an empty
        // list the input is closed on the first pass.
        if (exchange.answers_sent == answers.size()) {
            child.input.close();
        }
        // The prompt must end the output shown since the last answer, not the output as a whole.
        // If "Name? " (6 bytes) was answered at size 6 and the next answer waits for "Name? " too,
        // it is not due until more output arrives and the part from byte 6 on ends with it. The
        // same prompt is thus not answered twice.
        const bool answer_due =
            child.input.is_open() && (answers[exchange.answers_sent].after.empty() ||
                                      (exchange.out.size() > answered_at &&
                                       ends_with(std::string_view(exchange.out).substr(answered_at),
                                                 answers[exchange.answers_sent].after)));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Poll returning 0 at the deadline leaves no events, so the loop comes round and ends
        // here. Less than a millisecond left is rounded down to 0 and counts as time up.
        if (left.count() <= 0) {
            exchange.timed_out = true;
            break;
        }
        // Poll skips negative descriptors and clears their events, so a closed stream, at -1,
        // drops out by itself. The input is watched just while an answer is due; an idle pipe is
        // nearly always writable and would make poll return at once, turning the wait for a prompt
        // into a busy loop.
        std::array<pollfd, 3> watched{{{child.output.get(), POLLIN, 0},
                                       {child.error.get(), POLLIN, 0},
                                       {answer_due ? child.input.get() : -1, POLLOUT, 0}}};
        if (poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Compared with 0 rather than with POLLIN because a hang-up without data arrives as
        // POLLHUP; the read then finds the end and closes the stream.
        if (watched[0].revents != 0) {
            read_some(child.output, exchange.out);
        }
        if (watched[1].revents != 0) {
            read_some(child.error, exchange.err);
        }
        if (watched[2].revents != 0) {
            const std::string& text = answers[exchange.answers_sent].text;
            // An event without POLLOUT means the child has closed its end, so it is treated like a
            // failed write and the input is closed. The answers still waiting then stay unsent.
            const ssize_t sent =
                (watched[2].revents & POLLOUT) != 0
                    ? write(child.input.get(), text.data() + written, text.size() - written)
                    : -1;
            if (sent < 0) {
                child.input.close();
            } else if (written += static_cast<std::size_t>(sent); written == text.size()) {
                ++exchange.answers_sent;
                written = 0;
                answered_at = exchange.out.size();
            }
        }
    }
    return exchange;
}

// Blocks until the child ends and reaps it, so it must be called once per child. A child that
// exits with 3 gives {3, 0}; one ended by SIGKILL gives {-1, SIGKILL}. An interrupted wait is
// repeated, and other failures throw.
ExitStatus wait_for_end(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("waitpid failed: ") + std::strerror(errno));
        }
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// The names in a folder; none where it cannot be listed.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    // A directory is listed in no set order, so the names are sorted to make two listings
    // comparable with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// The one path that the piped runs share: start, exchange, close, wait. `retried_start` is true
// just in the call this function makes to itself, which limits a run to two starts.
RunResult run_with_answers(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::vector<Answer>& answers, const std::filesystem::path& folder,
                           const Environment& environment, bool retried_start = false) {
    // A child that stops reading its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    // Only a Wine start is ever made again, so only then is the folder listed.
    const bool may_start_again = under_wine() && program == "wine" && !retried_start;
    // Must be taken before the start, as it is compared with the folder after the child has closed
    // its outputs.
    const std::vector<std::string> entries_before =
        may_start_again ? names_in(folder) : std::vector<std::string>();
    PipedChild child = start_with_pipes(program, arguments, folder, environment);
    Exchange exchange = exchange_answers(child, answers);
    // The streams may still be open after a timeout or when the child closed its outputs early.
    // Closing them before the wait gives a child that still reads its input an end to find.
    child.input.close();
    child.output.close();
    child.error.close();
    // Once in a great many runs on a loaded machine, Wine starts a program
    // that never runs: nothing on either stream and nothing in its folder,
    // where either program shows its first line at once. That start is Wine's
    // and is made once more, said on the test's standard error.
    if (may_start_again && !exchange.timed_out && exchange.out.empty() && exchange.err.empty() &&
        names_in(folder) == entries_before) {
        // The first child is reaped before the second start, and its status goes into the note.
        const ExitStatus status = wait_for_end(child.id);
        std::fprintf(stderr,
                     "note: Wine's run of %s wrote nothing and made nothing (exit status %d, "
                     "signal %d); it is run once more\n",
                     arguments.empty() ? "" : arguments[0].c_str(), status.code, status.signal);
        return run_with_answers(program, arguments, answers, folder, environment, true);
    }
    if (exchange.timed_out) {
        // Without the kill, the wait at the end could block for as long as the child runs. The
        // result then shows SIGKILL as the ending signal.
        kill(child.id, SIGKILL);
        ADD_FAILURE() << program << " did not end within two minutes; it had written:\n"
                      << exchange.out << "\n--- and on standard error:\n"
                      << exchange.err;
    }
    // An unsent answer with an empty prompt is not reported: the child just stopped reading before
    // it, which a test may intend.
    if (exchange.answers_sent < answers.size() && !answers[exchange.answers_sent].after.empty()) {
        ADD_FAILURE() << "the prompt \"" << answers[exchange.answers_sent].after << "\" never came";
    }
    return {std::move(exchange.out), std::move(exchange.err), wait_for_end(child.id)};
}

}  // namespace

std::string signal_name(int signal) {
    struct Named {
        int signal;
        const char* name;
    };
    static constexpr Named names[] = {
        {SIGABRT, "SIGABRT"}, {SIGALRM, "SIGALRM"}, {SIGBUS, "SIGBUS"},   {SIGCHLD, "SIGCHLD"},
        {SIGFPE, "SIGFPE"},   {SIGHUP, "SIGHUP"},   {SIGILL, "SIGILL"},   {SIGINT, "SIGINT"},
        {SIGKILL, "SIGKILL"}, {SIGPIPE, "SIGPIPE"}, {SIGQUIT, "SIGQUIT"}, {SIGSEGV, "SIGSEGV"},
        {SIGSYS, "SIGSYS"},   {SIGTERM, "SIGTERM"}, {SIGTRAP, "SIGTRAP"}, {SIGUSR1, "SIGUSR1"},
        {SIGUSR2, "SIGUSR2"}, {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"},
    };
    for (const Named& named : names) {
        if (named.signal == signal) {
            return named.name;
        }
    }
    return "signal " + std::to_string(signal);
}

std::ostream& operator<<(std::ostream& stream, const ExitStatus& ended) {
    // The signal is tested first because a killed child also has the code -1. What is left with a
    // negative code, such as a default ExitStatus, neither exited nor was killed.
    if (ended.signal != 0) {
        return stream << "killed by " << signal_name(ended.signal) << " ("
                      << strsignal(ended.signal) << ")";
    }
    if (ended.code < 0) {
        return stream << "no exit status";
    }
    return stream << "exit status " << ended.code;
}

RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const std::string& input,
                      const std::filesystem::path& folder, const Environment& environment) {
    std::vector<Answer> answers;
    // Empty input makes no answer at all, so standard input is closed at once; otherwise it is one
    // answer without a prompt, sent as soon as the pipe takes it.
    if (!input.empty()) {
        answers.push_back({"", input});
    }
    return run_with_answers(program, arguments, answers, folder, environment);
}

RunResult run_dialogue(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::vector<Answer>& answers, const std::filesystem::path& folder,
                       const Environment& environment) {
    return run_with_answers(program, arguments, answers, folder, environment);
}

#ifdef VXTRACT_WINE_ROOT
bool under_wine() {
    return true;
}

std::vector<std::string> vxtract_command() {
    return {"wine", VXTRACT_BINARY};
}

std::vector<std::string> whole_disc_command() {
    return {"wine", WHOLE_DISC_BINARY};
}

// An absolute "/a/b" becomes "Z:\a\b", since Wine maps Z: to the root folder by default; a
// relative "a/b" becomes "a\b" and stays relative.
std::string host_path(const std::filesystem::path& path) {
    std::string windows_path = (path.is_absolute() ? "Z:" : "") + path.string();
    std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
    return windows_path;
}

// The prefix made once per test run by the wine_prefix fixture.
const std::filesystem::path wine_root = VXTRACT_WINE_ROOT;
const std::filesystem::path wine_drive_q = wine_root / "prefix" / "dosdevices" / "q:";

// The home, cache and temporary folders point below wine_root, so that a run does not touch the
// user's own. Wine's debug messages are turned off because they would mix into the standard error
// that tests compare, and the display variables are removed from the child's environment.
Environment wine_environment() {
    return {{"WINEPREFIX", (wine_root / "prefix").string()},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"},
            {"HOME", (wine_root / "home").string()},
            {"XDG_CONFIG_HOME", (wine_root / "home" / ".config").string()},
            {"XDG_DATA_HOME", (wine_root / "home" / ".local" / "share").string()},
            {"XDG_CACHE_HOME", (wine_root / "home" / ".cache").string()},
            {"XDG_RUNTIME_DIR", (wine_root / "run").string()},
            {"TMPDIR", (wine_root / "tmp").string()},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

// The tests that map the prefix's drive Q take turns.
Environment vxtract_environment(const std::filesystem::path& disc) {
    // Creating a link where one exists fails, so the old one goes first. This removes the link and
    // not the folder it leads to.
    std::filesystem::remove(wine_drive_q);
    std::filesystem::create_directory_symlink(disc, wine_drive_q);
    return wine_environment();
}

Environment vxtract_environment_for_root(const std::filesystem::path& root) {
    std::filesystem::remove(wine_drive_q);
    Environment environment = wine_environment();
    // Made absolute against this process's current folder, because the child runs in another one
    // and would resolve a relative path there.
    environment["VXTRACT_DRIVE_Q"] = host_path(std::filesystem::absolute(root));
    return environment;
}

std::string from_host_line_ends(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The "\r" of a pair is dropped and its "\n" kept, so "a\r\nb" becomes "a\nb". In "\r\r\n"
        // the first "\r" has no "\n" after it and is reported and kept, while the second is
        // dropped.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) {
            ADD_FAILURE() << "a line end that is not \"\\r\\n\" at byte " << i << " of:\n" << text;
        }
        lines += text[i];
    }
    return lines;
}
#else
bool under_wine() {
    return false;
}

std::vector<std::string> vxtract_command() {
    return {VXTRACT_BINARY};
}

std::vector<std::string> whole_disc_command() {
    return {WHOLE_DISC_BINARY};
}

std::string host_path(const std::filesystem::path& path) {
    return path.string();
}

Environment vxtract_environment(const std::filesystem::path& disc) {
    return {{"VXTRACT_DRIVE_Q", disc.string()}};
}

Environment vxtract_environment_for_root(const std::filesystem::path& root) {
    return vxtract_environment(root);
}

std::string from_host_line_ends(const std::string& text) {
    return text;
}
#endif

void expect_explained(const std::string& err, const std::string& before,
                      const Explained& explained) {
    const std::string start = before + "\n" + explained.text;
    // With no error number, or on Linux, the whole text is known and compared exactly. For
    // `before` "a", text "b: " and ENOENT, that is "a\nb: No such file or directory\n".
    if (explained.error == 0 || !under_wine()) {
        const std::string reason = explained.error == 0 ? "" : std::strerror(explained.error);
        EXPECT_EQ(err, start + reason + explained.after + "\n");
        return;
    }
    const std::string end = explained.after + "\n";
    // The assertion leaves the function when it fails. The cut below relies on that, as its start
    // position must lie within `err`.
    ASSERT_TRUE(starts_with(err, start) && ends_with(err, end)) << err;
    const std::string reason = err.substr(start.size(), err.size() - start.size() - end.size());
    EXPECT_FALSE(reason.empty());
    // A line break inside the reason would mean that more than the one explaining line was
    // written.
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
}

std::string not_a_letter_line(const std::string& shown) {
    return "drive \"" + shown +
           "\" is not a drive letter; answer with the letter whose VXTRACT_DRIVE_<L> names the "
           "disc, such as q for VXTRACT_DRIVE_Q";
}

// Looks through the numbered entries of /proc, which are the processes, for one whose cwd link
// reads exactly as `folder`. The kernel gives that link as an absolute path with symbolic links
// resolved, so `folder` must be in that form. Processes that have gone or whose link may not be
// read are passed over.
int process_in_folder(const std::filesystem::path& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path() / "cwd", error) == folder && !error) {
            return std::stoi(name);
        }
    }
    return -1;
}

int wait_until_open(const std::filesystem::path& folder, const std::filesystem::path& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // Looked up afresh on each turn, since the process may not have started yet. While it is
        // -1 the path is "/proc/-1/fd", which does not exist, so the loop below has no entries and
        // the wait goes on.
        int process = process_in_folder(folder);
        std::error_code error;
        const std::filesystem::path descriptors =
            std::filesystem::path("/proc") / std::to_string(process) / "fd";
        for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(entry.path(), ignored) == path) {
                return process;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

namespace {

RunResult run_command_with(const std::vector<std::string>& command,
                           const std::vector<Answer>& answers, const std::filesystem::path& folder,
                           const Environment& environment,
                           const std::vector<std::string>& arguments) {
    // The first word of the command is the program and the rest go ahead of the arguments:
    // {"wine", binary} with {"x"} runs "wine" with {binary, "x"}. The command must therefore not
    // be empty. Keeping "wine" as the program is also what lets run_with_answers recognise a Wine
    // start.
    std::vector<std::string> all_arguments(command.begin() + 1, command.end());
    all_arguments.insert(all_arguments.end(), arguments.begin(), arguments.end());
    RunResult result = run_with_answers(command[0], all_arguments, answers, folder, environment);
    result.out = from_host_line_ends(result.out);
    result.err = from_host_line_ends(result.err);
    return result;
}

RunResult run_vxtract_with(const std::vector<Answer>& answers, const std::filesystem::path& folder,
                           const Environment& environment,
                           const std::vector<std::string>& arguments) {
    return run_command_with(vxtract_command(), answers, folder, environment, arguments);
}

}  // namespace

RunResult run_whole_disc(const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, const Environment& environment) {
    // With no answers, standard input is closed as soon as the exchange begins.
    return run_command_with(whole_disc_command(), {}, folder, environment, arguments);
}

RunResult run_vxtract(const std::string& input, const std::filesystem::path& folder,
                      const std::filesystem::path& disc,
                      const std::vector<std::string>& arguments) {
    std::vector<Answer> answers;
    if (!input.empty()) {
        answers.push_back({"", input});
    }
    return run_vxtract_with(answers, folder, vxtract_environment(disc), arguments);
}

RunResult run_vxtract_on_root(const std::string& input, const std::filesystem::path& folder,
                              const std::filesystem::path& root) {
    return run_vxtract_with({{"", input}}, folder, vxtract_environment_for_root(root), {});
}

RunResult run_vxtract_in(const std::string& input, const std::filesystem::path& folder,
                         const Environment& environment) {
    return run_vxtract_with({{"", input}}, folder, environment, {});
}

RunResult run_vxtract_dialogue(const std::vector<Answer>& answers,
                               const std::filesystem::path& folder,
                               const std::filesystem::path& disc) {
    return run_vxtract_with(answers, folder, vxtract_environment(disc), {});
}

// Converts the whole text in one iconv call and throws when the pair of encodings is unknown or
// the text is malformed or cannot be converted.
std::string convert(const std::string& text, const char* from, const char* to) {
    // iconv_open takes the target encoding first, the reverse of this function's parameters.
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv_open failed");
    }
    std::string input = text;
    // Room for four bytes per input byte and a little more. One hiragana letter is 3 bytes in
    // UTF-8, so the buffer is 28 bytes; CP932 uses 2, which leaves 26, and the resize below cuts
    // the result to 2.
    std::string output(text.size() * 4 + 16, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    std::size_t done = iconv(converter, &in, &in_left, &out, &out_left);
    // Closed before the result is checked, so that the throw below does not leak the converter.
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv failed");
    }
    output.resize(output.size() - out_left);
    return output;
}

// Both sides return from forkpty: the parent leaves at once with the child's id, or -1 when the
// fork failed, and the child goes on to set up its folder and environment and become the command.
// The caller has to close the terminal and reap the child.
int start_on_terminal(int& terminal, const std::vector<std::string>& command,
                      const std::filesystem::path& folder, const Environment& environment) {
    termios raw{};
    cfmakeraw(&raw);
    pid_t child = forkpty(&terminal, nullptr, &raw, nullptr);
    if (child != 0) {
        return child;
    }
    if (chdir(folder.c_str()) != 0) {
        // The child leaves by _exit so that it does not run the exit handlers or flush the
        // buffered output it copied from the test process.
        _exit(127);
    }
    // Applied after the fork, so the changes reach the command and leave the test process's own
    // environment as it was.
    for (const auto& [name, value] : environment) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::vector<std::string> words = command;
    std::vector<char*> argv = pointers_to(words);
    execvp(argv[0], argv.data());
    // Reached just when execvp fails, as it does not return otherwise; 127 is the status shells
    // give for a command that was not found.
    _exit(127);
}

// One call waits for and adds at most one chunk of up to 4096 bytes, so longer output takes
// repeated calls. The time limit applies to each call, not to the whole output.
bool read_terminal(int terminal, std::string& shown, int milliseconds) {
    pollfd watched{terminal, POLLIN, 0};
    if (poll(&watched, 1, milliseconds) <= 0) {
        return false;
    }
    std::array<char, 4096> chunk;
    ssize_t got = read(terminal, chunk.data(), chunk.size());
    if (got <= 0) {
        return false;
    }
    shown.append(chunk.data(), static_cast<std::size_t>(got));
    return true;
}

}  // namespace test
