// An unnamed file is written as a file with no name at all (Linux's
// O_TMPFILE) in the folder of its path, where the file system has them, else
// under a hidden temporary name there. Once whole it is linked in under its
// name where the name is free, else under the temporary name, which then
// takes the place of the name in one step that replaces a file, a link or
// whatever the name held. A process killed outright leaves no file with no name, and
// at most a temporary name, which the next file made in that folder removes
// once the process that made it is gone.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/output.h"
#include "platform/output_names.h"

struct OutputFile::Open {
    int descriptor = -1;  // -1 once closed
    std::string path;
    Unfinished unfinished = Unfinished::unnamed;
    // The hidden name that an unnamed file is written or linked under; empty
    // while it has no name, and for a file written in place.
    std::string temporary;
};

namespace {

constexpr std::string_view separators = "/";

int open_retrying(const char* path, int flags) {
    int descriptor = -1;
    do {
        descriptor = open(path, flags | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Made by this process alone: a leftover of an earlier process of the same id
// makes way.
int create_temporary(const std::string& path) {
    int descriptor = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (descriptor < 0 && errno == EEXIST && unlink(path.c_str()) == 0) {
        descriptor = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    }
    return descriptor;
}

// The temporary names of processes that are gone; one whose process id has
// been taken again stays until a later sweep.
void remove_leftovers(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        std::optional<unsigned long> owner = temporary_name_owner(entry->d_name);
        if (owner && kill(static_cast<pid_t>(*owner), 0) != 0 && errno == ESRCH) {
            unlinkat(dirfd(listing), entry->d_name, 0);
        }
    }
    closedir(listing);
}

// The path under which the file's own open descriptor names it, for linkat.
std::string descriptor_path(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

#ifdef O_TMPFILE
// A file with no name in the folder, with the permissions that a plain create
// gives, which the umask does not always reach for these; -1 where the file
// system has no such files or nothing could link one in, with errno at 0.
int create_without_name(const std::string& folder) {
    int descriptor = open_retrying(folder.c_str(), O_TMPFILE | O_WRONLY);
    if (descriptor < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            errno = 0;
        }
        return -1;
    }
    mode_t mask = umask(0);
    umask(mask);
    if (faccessat(AT_FDCWD, descriptor_path(descriptor).c_str(), F_OK, 0) != 0) {
        close(descriptor);
        errno = 0;
        return -1;
    }
    if (fchmod(descriptor, 0666 & ~mask) != 0) {
        int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}
#else
int create_without_name(const std::string&) {
    errno = 0;
    return -1;
}
#endif

int link_in(int descriptor, const std::string& path) {
    return linkat(AT_FDCWD, descriptor_path(descriptor).c_str(), AT_FDCWD, path.c_str(),
                  AT_SYMLINK_FOLLOW);
}

// Puts the file at `temporary` in the place of what the name held, in one
// step. Where the file system can, the two names are exchanged and the earlier
// file then removed, which spares ext4 the flush it starts for a file renamed
// over another; else a rename replaces.
std::optional<OutputError> replace_name(const std::string& temporary, const std::string& path) {
#ifdef RENAME_EXCHANGE
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        // What stays under the temporary name by mischance is a leftover.
        if (unlink(temporary.c_str()) == 0 || errno != EISDIR) {
            return std::nullopt;
        }
        // A folder that took the name meanwhile gets it back.
        renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
        return OutputError{EISDIR};
    }
#endif
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        return OutputError{errno};
    }
    return std::nullopt;
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
    discard();
}

std::optional<OutputError> OutputFile::create(const std::string& path, Unfinished unfinished) {
    auto open = std::make_unique<Open>();
    open->path = path;
    open->unfinished = unfinished;
    if (unfinished == Unfinished::kept) {
        open->descriptor = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    } else {
        // The folder would take the file only at its end.
        struct stat named {};
        if (lstat(path.c_str(), &named) == 0 && S_ISDIR(named.st_mode)) {
            return OutputError{EISDIR};
        }
        const std::string folder = output_folder(path, separators);
        if (swept_folder_ != folder) {
            remove_leftovers(folder);
            swept_folder_ = folder;
        }
        open->descriptor = create_without_name(folder);
        if (open->descriptor < 0 && errno == 0) {
            open->temporary =
                temporary_path(path, separators, static_cast<unsigned long>(getpid()));
            open->descriptor = create_temporary(open->temporary);
        }
    }
    if (open->descriptor < 0) {
        return OutputError{errno};
    }
    open_ = std::move(open);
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
    Open& open = *open_;
    // A file with no name takes its own where that is free, else the
    // temporary one, which then takes the place of the name.
    bool named_in_place = false;
    if (open.unfinished == Unfinished::unnamed && open.temporary.empty()) {
        if (link_in(open.descriptor, open.path) == 0) {
            named_in_place = true;
        } else if (errno == EEXIST) {
            const std::string temporary =
                temporary_path(open.path, separators, static_cast<unsigned long>(getpid()));
            if (link_in(open.descriptor, temporary) != 0 &&
                (errno != EEXIST || unlink(temporary.c_str()) != 0 ||
                 link_in(open.descriptor, temporary) != 0)) {
                return OutputError{errno};
            }
            open.temporary = temporary;
        } else {
            return OutputError{errno};
        }
    }
    // The file is whole once closed; a failing close still counts as written
    // by then, so it is discarded like any other failure.
    const int descriptor = open.descriptor;
    open.descriptor = -1;
    if (close(descriptor) != 0 && errno != EINTR) {
        const int error = errno;
        if (named_in_place) {
            // The name was free before.
            unlink(open.path.c_str());
        }
        return OutputError{error};
    }
    if (!open.temporary.empty()) {
        if (std::optional<OutputError> error = replace_name(open.temporary, open.path)) {
            return error;
        }
    }
    open_.reset();
    return std::nullopt;
}

void OutputFile::discard() {
    if (!open_) {
        return;
    }
    if (open_->descriptor >= 0) {
        close(open_->descriptor);
    }
    if (!open_->temporary.empty()) {
        unlink(open_->temporary.c_str());
    }
    open_.reset();
}
