// Windows: host paths are held as UTF-8 and opened, tested and listed by
// the wide functions, in the extended-length form where they are longer
// than the host's old limit; names are found as written, since Windows'
// names are case-blind.
#include <windows.h>

#include <algorithm>
#include <array>
#include <new>
#include <string_view>

#include "platform/files.h"
#include "platform/utf16_windows.h"

struct HostFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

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

// Paths from this long on fail without the extended-length form: MAX_PATH
// less the 12 characters that a folder's path must leave for a file name.
constexpr std::size_t longest_plain_path = MAX_PATH - 12;

bool starts_with(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The path as the wide functions take it (utf16_windows.h). A long one becomes "\\?\" (or
// "\\?\UNC\" for a share) before its full path: that form turns off the
// host's normalisation, so the full path resolves "/", ".." and "D:game.cue"
// first. Empty for bytes that are no UTF-8, which name no file.
std::wstring host_path(const std::string& path) {
    std::optional<std::wstring> wide = utf16_of(path);
    if (!wide) {
        return {};
    }
    if (wide->size() < longest_plain_path || starts_with(*wide, L"\\\\?\\") ||
        starts_with(*wide, L"\\\\.\\")) {
        return *wide;
    }
    DWORD length = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return *wide;
    }
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(wide->c_str(), length, full.data(), nullptr);
    full.resize(length);
    if (starts_with(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

namespace {
// A named pipe that a path reaches learns who opened it only well enough to
// tell the user's identity, never to act as the user.
constexpr DWORD identification_only = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

bool is_separator(char character) {
    return character == '\\' || character == '/';
}

bool is_ascii_letter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

bool same_ascii_letters(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char character =
            text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
        if (character != upper[i]) {
            return false;
        }
    }
    return true;
}

// "\\?\C:\..." or "\??\C:\...": the extended form of a drive's own path.
bool is_extended_drive_path(std::string_view path) {
    const bool extended = path.size() >= 6 && path[0] == '\\' &&
                          (path[1] == '\\' || path[1] == '?') && path[2] == '?' && path[3] == '\\';
    return extended && is_ascii_letter(path[4]) && path[5] == ':' &&
           (path.size() == 6 || path[6] == '\\');
}

// The names that Windows takes for a device in any folder, with any
// extension and blanks before it: CON, PRN, AUX, NUL, COM0..9, LPT0..9 (the
// superscript digits too), CONIN$ and CONOUT$.
bool is_dos_device_name(std::string_view name) {
    name = name.substr(0, name.find_first_of(".:"));
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    constexpr std::array<std::string_view, 6> plain{"CON", "PRN",    "AUX",
                                                    "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view device : plain) {
        if (same_ascii_letters(name, device)) {
            return true;
        }
    }
    if (name.size() < 4 || !(same_ascii_letters(name.substr(0, 3), "COM") ||
                             same_ascii_letters(name.substr(0, 3), "LPT"))) {
        return false;
    }
    const std::string_view number = name.substr(3);
    constexpr std::array<std::string_view, 3> superscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
           std::find(superscripts.begin(), superscripts.end(), number) != superscripts.end();
}

// An open file, owned by the caller until close_host_file.
HostFile* keep(HANDLE handle, int* error) {
    HostFile* file = new (std::nothrow) HostFile{handle};
    if (file == nullptr) {
        CloseHandle(handle);
        if (error != nullptr) {
            *error = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    return file;
}

}  // namespace

PathKind path_kind(const std::string& path) {
    DWORD attributes = GetFileAttributesW(host_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Any other error (a share that does not answer, ERROR_BAD_NETPATH,
        // a denied access) tells nothing of what is there.
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME
                   ? PathKind::missing
                   : PathKind::unknown;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::file;
}

HostFile* open_host_file(const std::string& path, int* error) {
    // A null drive letter leaves a disc path empty, read as a C text.
    HANDLE handle =
        CreateFileW(host_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN | identification_only, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = static_cast<int>(GetLastError());
        }
        return nullptr;
    }
    return keep(handle, error);
}

HostFile* open_regular_file(const std::string& path, bool, PathKind& kind, int* error) {
    // Opening a pipe, a serial port or a console never waits; what the handle
    // is decides. A folder does not open at all.
    HANDLE handle =
        CreateFileW(host_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | identification_only, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = static_cast<int>(GetLastError());
        }
        kind = path_kind(path);
        return nullptr;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        kind = PathKind::other;
        return nullptr;
    }
    kind = PathKind::file;
    return keep(handle, error);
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

HostRead skip_host_file(HostFile* file, std::size_t size, unsigned char* scratch) {
    return read_host_file(file, scratch, size);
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
    delete file;
}

std::optional<std::string> host_variable(const std::string& name) {
    std::optional<std::wstring> wide_name = utf16_of(name);
    if (!wide_name) {
        return std::nullopt;
    }
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD length = GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                               static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return utf8_of(value);
        }
        value.resize(length);
    }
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
    WIN32_FIND_DATAW found{};
    HANDLE listing = FindFirstFileW(host_path(path_below(folder, "*")).c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(utf8_of(name));
        }
    } while (FindNextFileW(listing, &found));
    error = static_cast<int>(GetLastError());
    FindClose(listing);
    if (error != ERROR_NO_MORE_FILES) {
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string file_name_of(const std::string& path) {
    std::size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool is_absolute_path(const std::string& path) {
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

bool names_network_or_device(std::string_view path) {
    const bool two_separators = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
    const bool system_namespace = path.size() >= 4 && is_separator(path[0]) && path[1] == '?' &&
                                  path[2] == '?' && is_separator(path[3]);
    if ((two_separators || system_namespace) && !is_extended_drive_path(path)) {
        return true;
    }
    while (!path.empty()) {
        const std::size_t end = std::min(path.find_first_of("\\/"), path.size());
        if (is_dos_device_name(path.substr(0, end))) {
            return true;
        }
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return false;
}
