// Any other POSIX system: what POSIX itself offers, and nothing where it
// offers nothing. A port to one system replaces these with its own calls
// (CONTRIBUTING.md lists them for macOS).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_system.h"

bool open_pipe(std::array<int, 2>& ends) {
    if (pipe(ends.data()) != 0) {
        return false;
    }
    // Not atomic with the pipe's making: a program that starts children from
    // several threads at once would need the system's own call.
    for (int end : ends) {
        if (fcntl(end, F_SETFD, FD_CLOEXEC) != 0) {
            const int error = errno;
            close(ends[0]);
            close(ends[1]);
            errno = error;
            return false;
        }
    }
    return true;
}

std::string signal_text(int signal_number) {
    const char* text = strsignal(signal_number);
    return text == nullptr ? std::string() : std::string(text);
}

void expect_reading_in_order(int) {}

bool skips_without_reading() {
    return false;
}

ssize_t skip_without_reading(int, int, std::size_t) {
    errno = ENOSYS;
    return -1;
}

std::uint64_t block_device_size(int descriptor) {
    const off_t end = lseek(descriptor, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::string running_program_path() {
    return {};
}

bool is_no_medium_errno(int) {
    return false;
}

void use_one_malloc_arena() {}
