// Linux and other POSIX hosts have no drive letters. A letter names a folder:
// the one in VXTRACT_DRIVE_<LETTER>, else /mnt/<letter>, where WSL puts the
// Windows drives. That folder may be a mounted CD or a copy of the disc. Below
// it every name is looked up as written, else without regard to case (a Linux
// mount of the CD shows vx05_pcm/0521.mus), and a file name also with the
// ISO 9660 version suffix ";1" that a mount with map=off shows.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/disc.h"

struct DiscFile {
    int descriptor = -1;
};

namespace {

// The run never has more than one disc file open; the second slot is slack.
// The files live here rather than on the heap, so that a run that ends on a
// failure leaves nothing unowned.
std::array<DiscFile, 2> disc_files;

char ascii_lower(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

bool same_ignoring_case(std::string_view first, std::string_view second) {
    if (first.size() != second.size()) {
        return false;
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (ascii_lower(first[i]) != ascii_lower(second[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> drive_root(char letter) {
    char lower = ascii_lower(letter);
    if (lower < 'a' || lower > 'z') {
        return std::nullopt;
    }
    std::string variable = "VXTRACT_DRIVE_";
    variable += static_cast<char>(lower - 'a' + 'A');
    const char* root = std::getenv(variable.c_str());
    if (root != nullptr && *root != '\0') {
        return std::string(root);
    }
    return std::string("/mnt/") + lower;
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

std::optional<std::string> host_path(const std::string& disc_path) {
    if (disc_path.size() < 3 || disc_path.compare(1, 2, ":\\") != 0) {
        return std::nullopt;
    }
    std::optional<std::string> current = drive_root(disc_path[0]);
    std::size_t start = 3;
    while (current) {
        std::size_t end = disc_path.find('\\', start);
        bool is_file_name = end == std::string::npos;
        std::string_view name = std::string_view(disc_path).substr(start, end - start);
        if (name.empty()) {
            return std::nullopt;
        }
        current = find_entry(*current, name, is_file_name);
        if (is_file_name) {
            break;
        }
        start = end + 1;
    }
    return current;
}

}  // namespace

DiscFile* open_disc_file(const std::string& disc_path) {
    std::optional<std::string> path = host_path(disc_path);
    if (!path) {
        return nullptr;
    }
    int descriptor = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    for (DiscFile& file : disc_files) {
        if (file.descriptor < 0) {
            posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
            file.descriptor = descriptor;
            return &file;
        }
    }
    close(descriptor);
    return nullptr;
}

DiscRead read_disc_file(DiscFile* file, unsigned char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t got = read(file->descriptor, buffer + filled, size - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            return {filled, true};
        }
    }
    return {filled, false};
}

void close_disc_file(DiscFile* file) {
    close(file->descriptor);
    file->descriptor = -1;
}
