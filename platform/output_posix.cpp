#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/output.h"

struct OutputFile::Open {
    int descriptor = -1;  // -1 once closed
    std::string path;
    Unfinished unfinished = Unfinished::removed;
    // What the path was when it was opened, to tell whether it still is.
    struct stat opened {};
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
    discard();
}

std::optional<OutputError> OutputFile::create(const std::string& path, Unfinished unfinished) {
    int descriptor = -1;
    do {
        descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return OutputError{errno};
    }
    open_ = std::make_unique<Open>();
    open_->descriptor = descriptor;
    open_->path = path;
    open_->unfinished = unfinished;
    if (fstat(descriptor, &open_->opened) != 0) {
        open_->opened = {};
    }
    return std::nullopt;
}

std::optional<OutputError> OutputFile::write(const void* bytes, std::size_t size) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        ssize_t written = ::write(open_->descriptor, next, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return OutputError{errno};
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

std::optional<OutputError> OutputFile::finish() {
    // The file is whole once closed; a failing close still counts as written
    // by then, so it is discarded like any other failure.
    if (close(open_->descriptor) != 0 && errno != EINTR) {
        open_->descriptor = -1;
        return OutputError{errno};
    }
    open_.reset();
    return std::nullopt;
}

Discarded OutputFile::discard() {
    if (!open_) {
        return Discarded::nothing_open;
    }
    if (open_->descriptor >= 0) {
        close(open_->descriptor);
    }
    Discarded result = Discarded::left;
    struct stat named {};
    if (open_->unfinished == Unfinished::removed && lstat(open_->path.c_str(), &named) == 0) {
        const struct stat& opened = open_->opened;
        bool same = named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
        if (S_ISREG(named.st_mode) && same) {
            result = unlink(open_->path.c_str()) == 0 ? Discarded::removed : Discarded::left;
        } else if (S_ISLNK(named.st_mode) && S_ISREG(opened.st_mode)) {
            result = Discarded::link_target_left;
        }
    }
    open_.reset();
    return result;
}
