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
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/plain_text.h"

extern char** environ;

namespace test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxtract-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string counting_bytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>(i & 0xFF);
    }
    return bytes;
}

namespace {

void close_pipe(std::array<int, 2>& ends) {
    for (int& end : ends) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
}

std::vector<std::string> environment_with(const Environment& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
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

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

constexpr auto run_limit = std::chrono::minutes(2);

RunResult run_with_answers(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::vector<Answer>& answers, const std::filesystem::path& folder,
                           const Environment& environment) {
    // A child that stops reading its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    std::array<int, 2> to_child{-1, -1};
    std::array<int, 2> from_out{-1, -1};
    std::array<int, 2> from_err{-1, -1};
    if (pipe2(to_child.data(), O_CLOEXEC) != 0 || pipe2(from_out.data(), O_CLOEXEC) != 0 ||
        pipe2(from_err.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_err[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    std::vector<std::string> argument_texts{program.string()};
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointers_to(argument_texts);
    std::vector<std::string> environment_texts = environment_with(environment);
    std::vector<char*> envp = pointers_to(environment_texts);

    pid_t child = 0;
    int spawned =
        posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    to_child[0] = -1;
    close(from_out[1]);
    from_out[1] = -1;
    close(from_err[1]);
    from_err[1] = -1;
    if (spawned != 0) {
        close_pipe(to_child);
        close_pipe(from_out);
        close_pipe(from_err);
        throw std::runtime_error("cannot start " + program.string());
    }

    RunResult result;
    std::size_t answer = 0;
    std::size_t written = 0;
    // Standard output up to here had been shown when the last answer went out.
    std::size_t answered_at = 0;
    auto deadline = std::chrono::steady_clock::now() + run_limit;
    bool timed_out = false;
    // Feeds the answers and drains both outputs at once, so that no pipe fills up.
    while (from_out[0] >= 0 || from_err[0] >= 0) {
        if (to_child[1] >= 0 && answer == answers.size()) {
            close_pipe(to_child);
        }
        // An answer goes out once its prompt has been shown since the last one.
        bool answer_ready =
            to_child[1] >= 0 &&
            (answers[answer].after.empty() ||
             (result.out.size() > answered_at &&
              ends_with(std::string_view(result.out).substr(answered_at), answers[answer].after)));
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        std::array<pollfd, 3> watched{{{from_out[0], POLLIN, 0},
                                       {from_err[0], POLLIN, 0},
                                       {answer_ready ? to_child[1] : -1, POLLOUT, 0}}};
        if (poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        std::array<std::pair<int*, std::string*>, 2> readers{
            {{&from_out[0], &result.out}, {&from_err[0], &result.err}}};
        for (std::size_t i = 0; i < readers.size(); ++i) {
            if (watched[i].revents != 0) {
                std::array<char, 65536> chunk;
                ssize_t got = read(*readers[i].first, chunk.data(), chunk.size());
                if (got > 0) {
                    readers[i].second->append(chunk.data(), static_cast<std::size_t>(got));
                } else {
                    close(*readers[i].first);
                    *readers[i].first = -1;
                }
            }
        }
        if (watched[2].revents != 0) {
            const std::string& text = answers[answer].text;
            ssize_t sent = (watched[2].revents & POLLOUT) != 0
                               ? write(to_child[1], text.data() + written, text.size() - written)
                               : -1;
            if (sent < 0) {
                close_pipe(to_child);
            } else if (written += static_cast<std::size_t>(sent); written == text.size()) {
                ++answer;
                written = 0;
                answered_at = result.out.size();
            }
        }
    }
    close_pipe(to_child);
    close_pipe(from_out);
    close_pipe(from_err);
    if (timed_out) {
        kill(child, SIGKILL);
        ADD_FAILURE() << program << " did not end within two minutes; it had written:\n"
                      << result.out << "\n--- and on standard error:\n"
                      << result.err;
    }
    if (answer < answers.size() && !answers[answer].after.empty()) {
        ADD_FAILURE() << "the prompt \"" << answers[answer].after << "\" never came";
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace

RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const std::string& input,
                      const std::filesystem::path& folder, const Environment& environment) {
    std::vector<Answer> answers;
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

std::string host_path(const std::filesystem::path& path) {
    std::string windows_path = (path.is_absolute() ? "Z:" : "") + path.string();
    std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
    return windows_path;
}

// The prefix made once per test run by the wine_prefix fixture.
const std::filesystem::path wine_root = VXTRACT_WINE_ROOT;
const std::filesystem::path wine_drive_q = wine_root / "prefix" / "dosdevices" / "q:";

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
    std::filesystem::remove(wine_drive_q);
    std::filesystem::create_directory_symlink(disc, wine_drive_q);
    return wine_environment();
}

Environment vxtract_environment_for_root(const std::filesystem::path& root) {
    std::filesystem::remove(wine_drive_q);
    Environment environment = wine_environment();
    environment["VXTRACT_DRIVE_Q"] = host_path(std::filesystem::absolute(root));
    return environment;
}

std::string from_host_line_ends(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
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
    if (explained.error == 0 || !under_wine()) {
        const std::string reason = explained.error == 0 ? "" : std::strerror(explained.error);
        EXPECT_EQ(err, start + reason + explained.after + "\n");
        return;
    }
    const std::string end = explained.after + "\n";
    ASSERT_TRUE(starts_with(err, start) && ends_with(err, end)) << err;
    const std::string reason = err.substr(start.size(), err.size() - start.size() - end.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
}

std::string not_a_letter_line(const std::string& shown) {
    return "drive \"" + shown +
           "\" is not a drive letter; answer with the letter whose VXTRACT_DRIVE_<L> names the "
           "disc, such as q for VXTRACT_DRIVE_Q";
}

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

std::string convert(const std::string& text, const char* from, const char* to) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv_open failed");
    }
    std::string input = text;
    std::string output(text.size() * 4 + 16, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    std::size_t done = iconv(converter, &in, &in_left, &out, &out_left);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv failed");
    }
    output.resize(output.size() - out_left);
    return output;
}

int start_on_terminal(int& terminal, const std::vector<std::string>& command,
                      const std::filesystem::path& folder, const Environment& environment) {
    termios raw{};
    cfmakeraw(&raw);
    pid_t child = forkpty(&terminal, nullptr, &raw, nullptr);
    if (child != 0) {
        return child;
    }
    if (chdir(folder.c_str()) != 0) {
        _exit(127);
    }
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
    _exit(127);
}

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

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test
