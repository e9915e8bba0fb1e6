/*
 * Answers questions about paths and changes folders, files and the environment through direct
 * system calls, with paths taken as bytes split at '/'. A failure is read from errno straight
 * after the call that set it, and leaves as a HostError naming the path or, from program_problem,
 * as the bare code. The search along PATH and program_problem ask for the same thing, a regular
 * file that may be executed: one to choose a program, the other to explain a refusal. Nothing is
 * cached here, so a relative path is resolved against the current folder at the time of the call.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/host_paths.h"
#include "platform/plain_text.h"
#include "platform/posix_system.h"

namespace {

HostError error_of(const std::string& path, int number) {
    return {path, number};
}

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because folders commonly carry the execute bit too and would pass access alone.
bool is_runnable_file(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
    // With an argc of 0 both ends of the range are argv itself, giving an empty list instead of a
    // start beyond the end.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void set_environment_value(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

std::optional<std::string> absolute_path(const std::string& path, HostError& error) {
    if (starts_with(path, '/')) {
        return path;
    }
    // ERANGE means only that the buffer is too small, so it doubles (4096, 8192 and so on) until
    // the folder fits; another error ends the attempt.
    std::string folder(4096, '\0');
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) {
            error = error_of(".", errno);
            return std::nullopt;
        }
        folder.resize(folder.size() * 2);
    }
    // Drops the null padding behind the name, which would otherwise stay inside the string and end
    // up in the middle of the joined path.
    folder.resize(std::strlen(folder.c_str()));
    std::string_view rest = path;
    // "./name" is the name in the current folder.
    while (starts_with(rest, "./")) {
        // The search starts at the slash, so repeated slashes go with the dot: ".//./name" becomes
        // "./name", then "name". A bare "./" leaves nothing and so means the current folder
        // itself. Parts such as ".." are kept as written.
        std::size_t next = rest.find_first_not_of('/', 1);
        rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
    }
    if (rest == "." || rest.empty()) {
        return folder;
    }
    return path_below(folder, rest);
}

std::string own_folder() {
    const std::string path = running_program_path();
    return path.empty() ? std::string() : folder_of(path);
}

std::string program_file_name(std::string_view stem) {
    return std::string(stem);
}

std::optional<std::string> find_on_path(const std::string& file_name) {
    std::optional<std::string> search = host_variable("PATH");
    if (!search) {
        return std::nullopt;
    }
    std::string_view folders = *search;
    for (;;) {
        std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // An empty or relative entry would be found in the current folder,
        // where anyone may have left a program of that name: only absolute
        // ones count.
        if (starts_with(folder, '/')) {
            std::string candidate = path_below(folder, file_name);
            if (is_runnable_file(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        folders.remove_prefix(colon + 1);
    }
}

std::optional<int> program_problem(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return errno;
    }
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    // What exec says of a FIFO or a device.
    if (!S_ISREG(status.st_mode)) {
        return EACCES;
    }
    if (access(path.c_str(), X_OK) != 0) {
        return errno;
    }
    return std::nullopt;
}

std::optional<HostError> make_folders(const std::string& path, std::vector<std::string>& made) {
    std::size_t end = 0;
    do {
        // Searching from end + 1 steps over a leading slash: "/a/b" yields "/a", then "/a/b" when
        // no slash is left. A prefix ending in a slash names nothing new and is skipped.
        end = path.find('/', end + 1);
        std::string prefix = path.substr(0, end);
        if (prefix.empty() || ends_with(prefix, '/')) {
            continue;
        }
        if (mkdir(prefix.c_str(), 0777) == 0) {
            made.push_back(prefix);
        } else if (errno != EEXIST) {
            // An existing name is accepted only if it is a folder, so one that another process
            // makes in the meantime does no harm and is not listed in `made`.
            return error_of(prefix, errno);
        } else if (path_kind(prefix) != PathKind::folder) {
            return error_of(prefix, ENOTDIR);
        }
    } while (end != std::string::npos);
    return std::nullopt;
}

void remove_folder(const std::string& path) {
    rmdir(path.c_str());
}

void remove_file(const std::string& path) {
    unlink(path.c_str());
}

std::optional<HostError> prove_writable(const std::string& folder) {
    std::string probe = path_below(folder, ".vxtract-whole-disc-" + std::to_string(getpid()));
    // O_EXCL makes the call fail on a name that is already there, so the probe never opens or
    // later removes a file it did not create.
    int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        // The folder is named here, as it is what refused the file; a failed removal below names
        // the probe, which is then left behind.
        return error_of(folder, errno);
    }
    close(descriptor);
    if (unlink(probe.c_str()) != 0) {
        return error_of(probe, errno);
    }
    return std::nullopt;
}

std::string without_trailing_separators(const std::string& path) {
    const std::size_t last = path.find_last_not_of('/');
    // For "/media/cd/" the last other character is at 8, so 9 characters stay. A path of slashes
    // alone keeps one, and an empty path stays empty.
    return last == std::string::npos ? path.substr(0, 1) : path.substr(0, last + 1);
}

std::string extended_length_path(const std::string& path) {
    return path;
}

std::optional<std::string> folder_to_run_in(const std::string& folder, HostError&) {
    return folder;
}

bool console_is_its_own() {
    return false;
}
