// Linux: /proc, sendfile, pipe2, BLKGETSIZE64, ENOMEDIUM and glibc's malloc arenas.
#include <fcntl.h>
#include <linux/fs.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_system.h"

bool open_pipe(std::array<int, 2>& ends) {
    return pipe2(ends.data(), O_CLOEXEC) == 0;
}

std::string signal_text(int signal_number) {
    // Not translated, unlike strsignal, and safe from any thread.
    const char* text = sigdescr_np(signal_number);
    return text == nullptr ? std::string() : std::string(text);
}

void expect_reading_in_order(int descriptor) {
    posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool skips_without_reading() {
    return true;
}

ssize_t skip_without_reading(int sink, int descriptor, std::size_t size) {
    return sendfile(sink, descriptor, nullptr, size);
}

std::uint64_t block_device_size(int descriptor) {
    std::uint64_t size = 0;
    return ioctl(descriptor, BLKGETSIZE64, &size) == 0 ? size : 0;
}

std::string running_program_path() {
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    return path;
}

bool is_no_medium_errno(int error) {
    return error == ENOMEDIUM;
}

void use_one_malloc_arena() {
#ifdef M_ARENA_MAX
    // glibc reserves 64 MiB of address space for each thread's arena.
    mallopt(M_ARENA_MAX, 1);
#endif
}
