// Windows: host paths are opened as they stand, and names are found as
// written, since Windows' names are case-blind.
#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/files.h"

struct HostFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

// A run holds at most the image of its drive and one disc file. The files live
// here rather than on the heap, so that a run that ends on a failure leaves
// nothing unowned.
std::array<HostFile, 4> host_files;

// ReadFile takes a 32-bit count.
constexpr std::size_t largest_read = std::size_t{1} << 30;

template <typename Read>
HostRead fill(unsigned char* buffer, std::size_t size, Read read_some) {
    std::size_t filled = 0;
    while (filled < size) {
        DWORD got = 0;
        auto wanted = static_cast<DWORD>(std::min(size - filled, largest_read));
        if (!read_some(buffer + filled, wanted, filled, got)) {
            // The end of a file read at an offset past it.
            DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                return {filled, false};
            }
            return {filled, true, static_cast<int>(error)};
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    return {filled, false};
}

}  // namespace

PathKind path_kind(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME
                   ? PathKind::missing
                   : PathKind::other;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::file;
}

HostFile* open_host_file(const std::string& path, int* error) {
    // A null drive letter leaves a disc path empty, read as a C text.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = static_cast<int>(GetLastError());
        }
        return nullptr;
    }
    for (HostFile& file : host_files) {
        if (file.handle == INVALID_HANDLE_VALUE) {
            file.handle = handle;
            return &file;
        }
    }
    CloseHandle(handle);
    if (error != nullptr) {
        *error = ERROR_TOO_MANY_OPEN_FILES;
    }
    return nullptr;
}

HostRead read_host_file(HostFile* file, unsigned char* buffer, std::size_t size) {
    return fill(buffer, size, [file](unsigned char* into, DWORD wanted, std::size_t, DWORD& got) {
        return ReadFile(file->handle, into, wanted, &got, nullptr) != 0;
    });
}

HostRead read_host_file_at(HostFile* file, std::uint64_t offset, unsigned char* buffer,
                           std::size_t size) {
    return fill(buffer, size,
                [file, offset](unsigned char* into, DWORD wanted, std::size_t filled, DWORD& got) {
                    std::uint64_t at = offset + filled;
                    OVERLAPPED position{};
                    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
                    position.OffsetHigh = static_cast<DWORD>(at >> 32U);
                    return ReadFile(file->handle, into, wanted, &got, &position) != 0;
                });
}

std::uint64_t host_file_size(HostFile* file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file->handle, &size)) {
        return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

void close_host_file(HostFile* file) {
    CloseHandle(file->handle);
    file->handle = INVALID_HANDLE_VALUE;
}

std::optional<std::string> default_drive_root(char letter) {
    char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    if (upper < 'A' || upper > 'Z') {
        return std::nullopt;
    }
    return std::string{letter, ':', '\\'};
}

std::optional<std::string> find_below(const std::string& folder,
                                      const std::vector<std::string_view>& names) {
    std::string path = folder;
    for (std::string_view name : names) {
        if (!path.empty() && path.back() != '\\' && path.back() != '/') {
            path += '\\';
        }
        path += name;
    }
    if (path_kind(path) == PathKind::missing) {
        return std::nullopt;
    }
    return path;
}

std::string folder_of(const std::string& path) {
    std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        return ".";
    }
    return path.substr(0, separator + 1);
}

std::string path_below(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') {
        path += '\\';
    }
    path += name;
    return path;
}

std::optional<std::vector<std::string>> list_folder(const std::string& folder, int& error) {
    WIN32_FIND_DATAA found{};
    HANDLE listing = FindFirstFileA(path_below(folder, "*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        std::string_view name = found.cFileName;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    } while (FindNextFileA(listing, &found));
    error = static_cast<int>(GetLastError());
    FindClose(listing);
    if (error != ERROR_NO_MORE_FILES) {
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}
