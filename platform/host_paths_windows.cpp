// Windows: every path goes through the wide functions, so that names in any
// script work whatever the code page.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/host_paths.h"
#include "platform/utf16_windows.h"

namespace {

HostError error_of(const std::string& path, DWORD number) {
    return {path, static_cast<int>(number)};
}

bool is_separator(char character) {
    return character == '\\' || character == '/';
}

// Where the folders below a path's root begin: after "C:\" or after the share
// of "\\server\share\".
std::size_t root_length(const std::string& path) {
    // Counts two more separators after the leading pair: in "\\s\d\x" they are at 3 and 5, so the
    // folders begin at 6. "\\?\C:\x" gives 7 by the same count, just after the drive's root.
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        std::size_t separators = 0;
        for (std::size_t i = 2; i < path.size(); ++i) {
            if (is_separator(path[i]) && ++separators == 2) {
                return i + 1;
            }
        }
        // A share with nothing after it is all root, so no part of it is trimmed away.
        return path.size();
    }
    // A relative path has no root, and its folders begin at 0.
    return path.size() >= 3 && path[1] == ':' ? 3 : 0;
}

DWORD attributes_of(const std::string& path) {
    return GetFileAttributesW(host_path(path).c_str());
}

}  // namespace

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    // The arguments are taken from the wide command line, since argv holds them in the code page,
    // where some characters may be lost.
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> texts;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        texts.push_back(utf8_of(arguments[i]));
    }
    // The array and its strings are one block, released by one call, which also accepts the null
    // of a failed split.
    LocalFree(arguments);
    return texts;
}

void set_environment_value(const std::string& name, const std::string& value) {
    SetEnvironmentVariableW(utf16_of(name).value_or(std::wstring()).c_str(),
                            utf16_of(value).value_or(std::wstring()).c_str());
}

std::optional<std::string> absolute_path(const std::string& path, HostError& error) {
    std::wstring wide = utf16_of(path).value_or(std::wstring());
    // Asked with no buffer, the call returns the size with the terminating null; the second call
    // returns the length without it. For "C:\a" that is 5, then 4, which is why the text is
    // resized afterwards.
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    if (length == 0 ||
        (length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr)) == 0) {
        error = error_of(path, GetLastError());
        return std::nullopt;
    }
    full.resize(length);
    return utf8_of(full);
}

std::string own_folder() {
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result as large as the buffer means the path was cut short, and a cut path would name the
    // wrong folder, so it counts as unknown.
    if (length == 0 || length >= path.size()) {
        return {};
    }
    path.resize(length);
    std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::string() : utf8_of(path.substr(0, separator));
}

std::string program_file_name(std::string_view stem) {
    return std::string(stem) + ".exe";
}

std::optional<std::string> find_on_path(const std::string& file_name) {
    // PATH's absolute folders only, in order: SearchPathW, like the shell,
    // would take an empty or relative entry (Wine's PATH begins with ";" when
    // WINEPATH is empty) against the current folder, where anyone may have
    // left a program of that name.
    std::optional<std::string> search = host_variable("PATH");
    // The view points into `search`, which must outlive the loop. An unset PATH gives an empty
    // view and no round at all.
    std::string_view folders = search ? std::string_view(*search) : std::string_view();
    while (!folders.empty()) {
        // Both limits cover the last entry, which has no ";" after it: for "D:\b" the end is 4,
        // and 4 rather than 5 characters are removed, which ends the loop.
        const std::size_t end = std::min(folders.find(';'), folders.size());
        std::string_view folder = folders.substr(0, end);
        folders.remove_prefix(std::min(end + 1, folders.size()));
        // Quotes around an entry are not part of the folder's name and must go before the tests
        // below, which look at its first characters.
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        // The separator after the colon matters: "C:tools" is relative to the current folder of
        // drive C. Likewise "\tools" depends on the current drive and passes neither test.
        const bool on_a_drive = folder.size() >= 3 && folder[1] == ':' && is_separator(folder[2]);
        const bool on_a_share =
            folder.size() >= 3 && is_separator(folder[0]) && is_separator(folder[1]);
        if (!on_a_drive && !on_a_share) {
            continue;
        }
        const std::string candidate = path_below(std::string(folder), file_name);
        // A folder that bears the program's name counts as a problem, so the search goes on to the
        // next entry.
        if (!program_problem(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Tests only that the path exists and is no folder, as Windows has no execute bit to ask for; a
// file that passes can still fail to start.
std::optional<int> program_problem(const std::string& path) {
    DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return static_cast<int>(GetLastError());
    }
    // What CreateProcessW says of a folder.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return static_cast<int>(ERROR_ACCESS_DENIED);
    }
    return std::nullopt;
}

std::optional<HostError> make_folders(const std::string& path, std::vector<std::string>& made) {
    // Runs up to and including the path's size, so that the last folder is made without a
    // separator after it. "C:\a\b" starts at 3 and makes "C:\a" at 4 and "C:\a\b" at 6; doubled or
    // final separators are skipped.
    for (std::size_t end = root_length(path); end <= path.size(); ++end) {
        if (end < path.size() && !is_separator(path[end])) {
            continue;
        }
        std::string prefix = path.substr(0, end);
        if (prefix.empty() || is_separator(prefix.back())) {
            continue;
        }
        if (CreateDirectoryW(host_path(prefix).c_str(), nullptr)) {
            made.push_back(prefix);
            continue;
        }
        // Kept at once, because the calls made by path_kind may replace the thread's last error
        // before it is reported.
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
            return error_of(prefix, error);
        }
        // A drive's root or a folder one may not create in, but that is there.
        if (path_kind(prefix) != PathKind::folder) {
            // "Already exists" would mislead where a file stands in the folder's place, so that
            // case is reported as an invalid folder name; a denial is passed on as it is.
            return error_of(prefix, error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
        }
    }
    return std::nullopt;
}

void remove_folder(const std::string& path) {
    RemoveDirectoryW(host_path(path).c_str());
}

void remove_file(const std::string& path) {
    DeleteFileW(host_path(path).c_str());
}

std::optional<HostError> prove_writable(const std::string& folder) {
    std::string probe =
        path_below(folder, ".vxtract-whole-disc-" + std::to_string(GetCurrentProcessId()));
    // CREATE_NEW refuses a name that is already there, so no other file is touched. The system
    // deletes the probe when its handle closes, even if the process ends first. The security flags
    // matter if the path leads to a named pipe: its server may then identify this user but not act
    // as them.
    HANDLE handle = CreateFileW(
        host_path(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_FLAG_DELETE_ON_CLOSE | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return error_of(folder, GetLastError());
    }
    CloseHandle(handle);
    return std::nullopt;
}

std::string without_trailing_separators(const std::string& path) {
    std::string trimmed = path;
    // Stopping at the root keeps "C:\" whole, since "C:" alone would mean the current folder of
    // that drive, while "C:\a\" becomes "C:\a".
    while (trimmed.size() > root_length(trimmed) && is_separator(trimmed.back())) {
        trimmed.pop_back();
    }
    return trimmed;
}

std::string extended_length_path(const std::string& path) {
    return utf8_of(host_path(path));
}

namespace {

// The longest current folder, in UTF-16 characters, without its last "\".
constexpr std::size_t longest_current_folder = MAX_PATH - 2;

// Whether the system takes long paths for a program whose manifest says it
// is long-path aware (Windows 10 1607 on, with LongPathsEnabled set).
bool long_paths_enabled() {
    // ntdll is loaded in every process, so the handle needs no release. The function is looked up
    // at run time because older systems lack it, and its absence means that long paths are off.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return false;
    }
    using Query = BOOLEAN(WINAPI*)();
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlAreLongPathsEnabled")));
    return query != nullptr && query() != FALSE;
}

}  // namespace

std::optional<std::string> folder_to_run_in(const std::string& folder, HostError& error) {
    const std::wstring wide = utf16_of(folder).value_or(std::wstring());
    // The length is counted in UTF-16 units, as the limit is, not in UTF-8 bytes: up to 258 units
    // the folder is returned unchanged.
    if (wide.size() <= longest_current_folder || long_paths_enabled()) {
        return folder;
    }
    const std::wstring extended = host_path(folder);
    // The first call returns the size with the terminating null, the second the length without it.
    // If either fails, the length is 0 and the refusal below applies.
    DWORD length = GetShortPathNameW(extended.c_str(), nullptr, 0);
    std::wstring short_name(length, L'\0');
    if (length != 0) {
        length = GetShortPathNameW(extended.c_str(), short_name.data(), length);
        short_name.resize(length);
    }
    const std::wstring_view prefix = L"\\\\?\\";
    // The extended form served only to ask for the short name. Its four characters are taken off
    // before the length is compared, so they do not count against the limit.
    if (length != 0 && short_name.compare(0, prefix.size(), prefix) == 0) {
        short_name.erase(0, prefix.size());
    }
    // What begins with "UNC\" here was "\\?\UNC\server\share"; without its prefix it is no longer
    // a path to the share, so it is refused however short.
    if (length == 0 || short_name.size() > longest_current_folder ||
        short_name.compare(0, 4, L"UNC\\") == 0) {
        error = error_of(folder, ERROR_FILENAME_EXCED_RANGE);
        return std::nullopt;
    }
    return utf8_of(short_name);
}

bool console_is_its_own() {
    DWORD processes[2];
    // The call returns the number of attached processes even when the array is too small for them,
    // so two slots are enough. A count of 1 is this program alone; started from a shell, it shares
    // the console and the count is higher. A failure returns 0 and reads as not its own.
    return GetConsoleProcessList(processes, 2) == 1;
}
