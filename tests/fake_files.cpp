/*
 * Stands in for the host's file system with a map of in-memory files, so that reads can be made to
 * fail on demand. Opening a path takes a free slot from a small fixed pool and numbers the
 * opening; closing frees the slot. Sequential, positioned and skipping reads all go through one
 * helper, which applies the file's failure and filler settings. Folders exist only as prefixes of
 * the stored paths, while variables still come from the real environment.
 */
#include "tests/fake_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

// A null `file` marks a free slot. `opening` is compared with the file's `failing_opening`, and
// only sequential reads use `position`.
struct HostFile {
    fake::File* file = nullptr;
    int opening = 0;
    std::size_t position = 0;
};

namespace fake {

// A map keeps its elements in place as others are added, so open slots may point into it; erasing
// or clearing entries leaves such pointers dangling.
std::map<std::string, File>& files() {
    static std::map<std::string, File> disc;
    return disc;
}

}  // namespace fake

namespace {

std::array<HostFile, 4> host_files;

// With 120000 bytes and `fail_at` 60000, reading 51200 bytes at offset 51200 in the failing
// opening delivers 8800 bytes and reports EIO. A read that ends exactly at `fail_at` still
// succeeds.
HostRead read_from(HostFile* host, std::size_t offset, unsigned char* buffer, std::size_t size) {
    fake::File& file = *host->file;
    if (file.filler >= 0) {
        std::memset(buffer, file.filler, size);
    }
    bool fails = host->opening == file.failing_opening;
    std::size_t limit = fails ? std::min(file.bytes.size(), file.fail_at) : file.bytes.size();
    std::size_t count = offset < limit ? std::min(size, limit - offset) : 0;
    // The clamp keeps the source pointer inside the string when the offset lies past the end,
    // where the count is 0.
    std::memcpy(buffer, file.bytes.data() + std::min(offset, file.bytes.size()), count);
    const bool failed = fails && offset + size > file.fail_at;
    return {count, failed, failed ? EIO : 0};
}

}  // namespace

PathKind path_kind(const std::string& path) {
    if (path == fake::disc_root) {
        return PathKind::folder;
    }
    return fake::files().count(path) != 0 ? PathKind::file : PathKind::missing;
}

HostFile* open_host_file(const std::string& path, int* error) {
    auto found = fake::files().find(path);
    if (found == fake::files().end()) {
        if (error != nullptr) {
            *error = ENOENT;
        }
        return nullptr;
    }
    for (HostFile& host : host_files) {
        if (host.file == nullptr) {
            // Counting before use makes the first opening 1, so a `failing_opening` of 0 matches
            // none.
            host = {&found->second, ++found->second.openings, 0};
            return &host;
        }
    }
    return nullptr;
}

HostFile* open_regular_file(const std::string& path, bool, PathKind& kind, int* error) {
    kind = path_kind(path);
    return kind == PathKind::file ? open_host_file(path, error) : nullptr;
}

HostRead read_host_file(HostFile* file, unsigned char* buffer, std::size_t size) {
    HostRead read = read_from(file, file->position, buffer, size);
    // A failed read also advances by what it delivered, so the next one starts at the failure
    // point and fails again with no bytes.
    file->position += read.bytes;
    return read;
}

HostRead read_host_file_at(HostFile* file, std::uint64_t offset, unsigned char* buffer,
                           std::size_t size) {
    return read_from(file, static_cast<std::size_t>(offset), buffer, size);
}

// Skipping really reads, so it can fail too, and `scratch` must hold `size` bytes.
HostRead skip_host_file(HostFile* file, std::size_t size, unsigned char* scratch) {
    return read_host_file(file, scratch, size);
}

std::uint64_t host_file_size(HostFile* file) {
    return file->file->bytes.size();
}

void close_host_file(HostFile* file) {
    *file = HostFile{};
}

std::optional<std::string> host_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

std::optional<std::string> default_drive_root(char) {
    return std::nullopt;
}

std::optional<std::string> find_below(const std::string& folder,
                                      const std::vector<std::string_view>& names) {
    std::string path = folder;
    for (std::string_view name : names) {
        path += '/';
        path += name;
    }
    return fake::files().count(path) != 0 ? std::optional<std::string>(path) : std::nullopt;
}

std::string folder_of(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

std::string path_below(const std::string& folder, std::string_view name) {
    return folder + '/' + std::string(name);
}

// The fake disc's folders, from the names of its files.
std::optional<std::vector<std::string>> list_folder(const std::string& folder, int& error) {
    std::vector<std::string> names;
    const std::string prefix = folder + '/';
    for (const auto& [path, file] : fake::files()) {
        if (path.compare(0, prefix.size(), prefix) == 0) {
            // For a file directly in the folder `find` gives npos, and `substr` cuts the huge
            // count to the rest of the path.
            std::string name =
                path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size());
            // The map's order puts paths of one subfolder side by side, so comparing with the last
            // name is enough to drop duplicates.
            if (names.empty() || names.back() != name) {
                names.push_back(name);
            }
        }
    }
    error = 0;
    return names;
}

std::string file_name_of(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

bool is_absolute_path(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

bool names_network_or_device(std::string_view) {
    return false;
}
