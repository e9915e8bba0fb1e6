#include "tests/support.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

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

}  // namespace

RunResult run_program(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const std::string& input,
                      const std::filesystem::path& folder,
                      const std::map<std::string, std::string>& environment) {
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
    std::vector<char*> argv;
    for (std::string& text : argument_texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        std::size_t equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : environment) {
        variables[name] = value;
    }
    std::vector<std::string> environment_texts;
    for (const auto& [name, value] : variables) {
        environment_texts.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& text : environment_texts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    pid_t child = 0;
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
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
    std::size_t written = 0;
    if (input.empty()) {
        close_pipe(to_child);
    }
    // Feeds the input and drains both outputs at once, so that no pipe fills up.
    while (from_out[0] >= 0 || from_err[0] >= 0) {
        std::array<pollfd, 3> watched{
            {{from_out[0], POLLIN, 0}, {from_err[0], POLLIN, 0}, {to_child[1], POLLOUT, 0}}};
        if (poll(watched.data(), watched.size(), -1) < 0) {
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
            ssize_t sent = (watched[2].revents & POLLOUT) != 0
                               ? write(to_child[1], input.data() + written, input.size() - written)
                               : -1;
            if (sent > 0) {
                written += static_cast<std::size_t>(sent);
            }
            if (sent < 0 || written == input.size()) {
                close_pipe(to_child);
            }
        }
    }
    close_pipe(to_child);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

RunResult run_vxtract(const std::string& input, const std::filesystem::path& folder,
                      const std::filesystem::path& disc,
                      const std::vector<std::string>& arguments) {
    return run_program(VXTRACT_BINARY, arguments, input, folder,
                       {{"VXTRACT_DRIVE_Q", disc.string()}});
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

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test
