#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/interruption.h"
#include "platform/posix_system.h"
#include "platform/process.h"

extern char** environ;

struct ChildProcess {
    pid_t pid = -1;   // also its process group's
    int input = -1;   // the write end of its standard input
    int output = -1;  // the read end of its standard output and error
    bool interrupt_passed_on = false;
    bool ended = false;  // reaped, with its status
    int status = 0;
};

namespace {

void close_end(int& end) {
    if (end >= 0) {
        close(end);
        end = -1;
    }
}

// The child leads a process group of its own, so that what it starts (a
// wrapper's sleep) is ended with it: an interruption of this program is
// passed on as SIGINT to the whole group.
void pass_on_interrupt(ChildProcess* child) {
    if (interrupted() && !child->interrupt_passed_on) {
        child->interrupt_passed_on = true;
        kill(-child->pid, SIGINT);
    }
}

bool has_ended(ChildProcess* child) {
    if (!child->ended && waitpid(child->pid, &child->status, WNOHANG) == child->pid) {
        child->ended = true;
    }
    return child->ended;
}

pid_t spawn(const std::string& program, const posix_spawn_file_actions_t& actions,
            const posix_spawnattr_t& attributes, int& error) {
    std::string name = program;
    std::array<char*, 2> argv{name.data(), nullptr};
    pid_t pid = -1;
    error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    return pid;
}

}  // namespace

ChildProcess* start_child(const std::string& program, const std::string& folder, int& error) {
    std::array<int, 2> input{-1, -1};
    std::array<int, 2> output{-1, -1};
    if (!open_pipe(input) || !open_pipe(output)) {
        error = errno;
        for (int* end : {&input[0], &input[1], &output[0], &output[1]}) {
            close_end(*end);
        }
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // SIGPIPE is ignored here only; the interruptions, caught here, are the
    // defaults in the child anyway, or stay ignored as this program found them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    // A start that fails for a passing reason (EAGAIN, ENOMEM) is tried once
    // more; a program that is not there is not.
    pid_t pid = spawn(program, actions, attributes, error);
    if (error != 0 && error != ENOENT && error != ENOTDIR) {
        pid = spawn(program, actions, attributes, error);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close_end(input[0]);
    close_end(output[1]);
    if (error != 0) {
        close_end(input[1]);
        close_end(output[0]);
        return nullptr;
    }
    return new ChildProcess{pid, input[1], output[0], false, false, 0};
}

void send_input(ChildProcess* child, std::string_view text) {
    while (!text.empty()) {
        ssize_t sent = write(child->input, text.data(), text.size());
        if (sent < 0 && errno == EINTR) {
            pass_on_interrupt(child);
            continue;
        }
        if (sent <= 0) {
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    close_end(child->input);
}

std::size_t read_output(ChildProcess* child, char* buffer, std::size_t size) {
    for (;;) {
        pass_on_interrupt(child);
        // Waits in short turns, so that a SIGINT that came just before the
        // wait began is still passed on.
        // Once the child has ended, what it left in the pipe is read at once
        // and then no more: a process it left behind may hold the pipe open.
        const bool ended = has_ended(child);
        pollfd watched{child->output, POLLIN, 0};
        int ready = poll(&watched, 1, ended ? 0 : 250);
        if (ready < 0 && errno != EINTR) {
            return 0;
        }
        if (ready == 0 && ended) {
            return 0;
        }
        if (ready <= 0) {
            continue;
        }
        ssize_t got = read(child->output, buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

ChildEnd wait_child(ChildProcess* child) {
    close_end(child->input);
    close_end(child->output);
    int status = child->status;
    while (!child->ended && waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
        pass_on_interrupt(child);
    }
    delete child;
    ChildEnd end;
    if (WIFEXITED(status)) {
        end.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        end.signal_text = signal_text(end.signal);
        end.interrupted = end.signal == SIGINT;
    }
    return end;
}
