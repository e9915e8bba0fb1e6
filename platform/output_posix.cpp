#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/output.h"

namespace {

struct OutputFile {
    int descriptor = -1;
    std::string name;
    struct stat opened {};
};

OutputFile output;

void forget_output() {
    output.descriptor = -1;
    output.name.clear();
}

}  // namespace

bool create_output_file(const std::string& name, int& error) {
    output.name = name;
    do {
        output.descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (output.descriptor < 0 && errno == EINTR);
    if (output.descriptor < 0) {
        error = errno;
        forget_output();
        return false;
    }
    if (fstat(output.descriptor, &output.opened) != 0) {
        output.opened = {};
    }
    return true;
}

bool write_output_file(const unsigned char* bytes, std::size_t size, int& error) {
    while (size > 0) {
        ssize_t written = write(output.descriptor, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool finish_output_file(int& error) {
    // The file is whole once closed; a failing close still counts as written
    // by then, so it is discarded like any other failure.
    if (close(output.descriptor) != 0 && errno != EINTR) {
        error = errno;
        output.descriptor = -1;
        return false;
    }
    forget_output();
    return true;
}

Discarded discard_output_file() {
    if (output.name.empty()) {
        return Discarded::nothing_open;
    }
    if (output.descriptor >= 0) {
        close(output.descriptor);
    }
    Discarded result = Discarded::left;
    struct stat named {};
    if (lstat(output.name.c_str(), &named) == 0) {
        bool same = named.st_dev == output.opened.st_dev && named.st_ino == output.opened.st_ino;
        if (S_ISREG(named.st_mode) && same) {
            result = unlink(output.name.c_str()) == 0 ? Discarded::removed : Discarded::left;
        } else if (S_ISLNK(named.st_mode) && S_ISREG(output.opened.st_mode)) {
            result = Discarded::link_target_left;
        }
    }
    forget_output();
    return result;
}
