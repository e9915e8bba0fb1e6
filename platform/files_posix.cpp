// POSIX hosts have no drive letters: a letter names a folder, an image or a
// device by the path the disc sources find for it. Below a folder each name
// is looked up as written, else without regard to case (a Linux mount of the
// CD shows vx05_pcm/0521.mus, and a sheet written on Windows may name
// "ÉTÉ.BIN" for été.bin), and a file name also with the ISO 9660 version
// suffix ";1" that a mount with map=off shows.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/files.h"
#include "platform/interruption.h"
#include "platform/posix_system.h"
#include "platform/text.h"

struct HostFile {
    int descriptor = -1;
    // Where skipped bytes go: /dev/null once opened, -1 before, and
    // cannot_splice once the file has refused to be spliced.
    int sink = -1;
};

namespace {

constexpr int cannot_splice = -2;

char ascii_lower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

// Upper-case letters beyond ASCII that code page 1252 holds, with their
// lower-case forms.
struct CasePair {
    char32_t upper;
    char32_t lower;
};
constexpr std::array<CasePair, 4> latin_pairs{{
    {U'\u0152', U'\u0153'},  // Œ œ
    {U'\u0160', U'\u0161'},  // Š š
    {U'\u0178', U'\u00FF'},  // Ÿ ÿ
    {U'\u017D', U'\u017E'},  // Ž ž
}};

char32_t lower_letter(char32_t letter) {
    if ((letter >= U'A' && letter <= U'Z') ||
        (letter >= U'\u00C0' && letter <= U'\u00DE' && letter != U'\u00D7')) {
        return letter + 0x20;
    }
    for (const CasePair& pair : latin_pairs) {
        if (pair.upper == letter) {
            return pair.lower;
        }
    }
    return letter;
}

// The next character of a UTF-8 name, folded to lower case; a byte that
// begins no valid character stands for itself, above every character.
char32_t next_folded(std::string_view& name) {
    if (std::optional<char32_t> character = take_utf8_character(name)) {
        return lower_letter(*character);
    }
    const auto lead = static_cast<unsigned char>(name[0]);
    name.remove_prefix(1);
    return 0x110000 + lead;
}

bool same_ignoring_case(std::string_view first, std::string_view second) {
    while (!first.empty() && !second.empty()) {
        if (next_folded(first) != next_folded(second)) {
            return false;
        }
    }
    return first.empty() && second.empty();
}

bool exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// The entry of a folder that a disc name stands for. Where several differ only
// in case, the smallest in byte order is taken, so that the choice never
// depends on the order of the folder.
std::optional<std::string> find_entry(const std::string& folder, std::string_view name,
                                      bool is_file_name) {
    std::string exact = folder + '/';
    exact += name;
    if (exists(exact)) {
        return exact;
    }
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        return std::nullopt;
    }
    std::string versioned = std::string(name) + ";1";
    std::optional<std::string> plain_match;
    std::optional<std::string> versioned_match;
    while (const dirent* entry = readdir(listing)) {
        std::string_view entry_name = entry->d_name;
        auto keep_smallest = [&](std::optional<std::string>& match) {
            if (!match || entry_name < *match) {
                match = std::string(entry_name);
            }
        };
        if (same_ignoring_case(entry_name, name)) {
            keep_smallest(plain_match);
        } else if (is_file_name && same_ignoring_case(entry_name, versioned)) {
            keep_smallest(versioned_match);
        }
    }
    closedir(listing);
    std::optional<std::string>& match = plain_match ? plain_match : versioned_match;
    if (!match) {
        return std::nullopt;
    }
    return folder + '/' + *match;
}

template <typename Read>
HostRead fill(unsigned char* buffer, std::size_t size, Read read_some) {
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t got = read_some(buffer + filled, size - filled, filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            return {filled, true, errno};
        } else if (interrupted()) {
            return {filled, true, EINTR};
        }
    }
    return {filled, false};
}

// An open file, owned by the caller until close_host_file, read mostly in
// order from here on.
HostFile* keep(int descriptor, int* error) {
    HostFile* file = new (std::nothrow) HostFile{descriptor};
    if (file == nullptr) {
        close(descriptor);
        if (error != nullptr) {
            *error = ENOMEM;
        }
        return nullptr;
    }
    expect_reading_in_order(descriptor);
    return file;
}

}  // namespace

PathKind path_kind(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? PathKind::missing : PathKind::unknown;
    }
    if (S_ISDIR(status.st_mode)) {
        return PathKind::folder;
    }
    if (S_ISBLK(status.st_mode)) {
        return PathKind::device;
    }
    return S_ISREG(status.st_mode) ? PathKind::file : PathKind::other;
}

HostFile* open_host_file(const std::string& path, int* error) {
    int descriptor = -1;
    do {
        descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR && !interrupted());
    if (descriptor < 0) {
        if (error != nullptr) {
            *error = errno;
        }
        return nullptr;
    }
    return keep(descriptor, error);
}

HostFile* open_regular_file(const std::string& path, bool device_too, PathKind& kind, int* error) {
    int descriptor = -1;
    do {
        // Non-blocking, so that a FIFO or a serial line opens at once rather
        // than when a writer or a carrier comes; never the controlling
        // terminal.
        descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR && !interrupted());
    if (descriptor < 0) {
        const int failure = errno;
        if (error != nullptr) {
            *error = failure;
        }
        // A regular file that this user may not read is still one; after an
        // interruption nothing more is asked of a host that made it wait.
        kind = failure == EINTR ? PathKind::unknown : path_kind(path);
        return nullptr;
    }
    struct stat status {};
    kind = PathKind::other;
    if (fstat(descriptor, &status) == 0) {
        if (S_ISREG(status.st_mode)) {
            kind = PathKind::file;
        } else if (S_ISBLK(status.st_mode)) {
            kind = PathKind::device;
        }
    }
    const int flags = fcntl(descriptor, F_GETFL);
    const bool wanted = kind == PathKind::file || (device_too && kind == PathKind::device);
    if (!wanted || flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        close(descriptor);
        return nullptr;
    }
    return keep(descriptor, error);
}

HostRead read_host_file(HostFile* file, unsigned char* buffer, std::size_t size) {
    return fill(buffer, size, [file](unsigned char* into, std::size_t wanted, std::size_t) {
        return read(file->descriptor, into, wanted);
    });
}

HostRead read_host_file_at(HostFile* file, std::uint64_t offset, unsigned char* buffer,
                           std::size_t size) {
    return fill(
        buffer, size, [file, offset](unsigned char* into, std::size_t wanted, std::size_t filled) {
            return pread(file->descriptor, into, wanted, static_cast<off_t>(offset + filled));
        });
}

HostRead skip_host_file(HostFile* file, std::size_t size, unsigned char* scratch) {
    HostRead skipped{0, false};
    if (file->sink == -1) {
        file->sink = skips_without_reading() ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
        if (file->sink < 0) {
            file->sink = cannot_splice;
        }
    }
    if (file->sink >= 0) {
        skipped = fill(scratch, size, [file](unsigned char*, std::size_t wanted, std::size_t) {
            return skip_without_reading(file->sink, file->descriptor, wanted);
        });
        // What cannot be spliced (a FIFO, most of /proc, some network file
        // systems) says so before it moves, and is read instead.
        const bool refused =
            skipped.error == EINVAL || skipped.error == ENOSYS || skipped.error == EOPNOTSUPP;
        if (!skipped.failed || !refused) {
            return skipped;
        }
        close(file->sink);
        file->sink = cannot_splice;
    }
    HostRead rest = read_host_file(file, scratch, size - skipped.bytes);
    return {skipped.bytes + rest.bytes, rest.failed, rest.error};
}

std::uint64_t host_file_size(HostFile* file) {
    struct stat status {};
    if (fstat(file->descriptor, &status) == 0 && S_ISBLK(status.st_mode)) {
        const std::uint64_t size = block_device_size(file->descriptor);
        lseek(file->descriptor, 0, SEEK_SET);
        return size;
    }
    off_t end = lseek(file->descriptor, 0, SEEK_END);
    lseek(file->descriptor, 0, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

void close_host_file(HostFile* file) {
    close(file->descriptor);
    if (file->sink >= 0) {
        close(file->sink);
    }
    delete file;
}

std::optional<std::string> host_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> default_drive_root(char letter) {
    char lower = ascii_lower(letter);
    if (lower < 'a' || lower > 'z') {
        return std::nullopt;
    }
    return std::string("/mnt/") + lower;
}

std::optional<std::string> find_below(const std::string& folder,
                                      const std::vector<std::string_view>& names) {
    std::optional<std::string> current = folder;
    for (std::size_t i = 0; current && i < names.size(); ++i) {
        current = find_entry(*current, names[i], i + 1 == names.size());
    }
    return current;
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::vector<std::string>> list_folder(const std::string& folder, int& error) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        error = errno;
        return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    error = errno;
    closedir(listing);
    if (error != 0) {
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string path_below(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::string file_name_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_absolute_path(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

bool names_network_or_device(std::string_view) {
    return false;
}
