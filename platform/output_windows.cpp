// Windows cannot remove a file that is open unless it was opened for that,
// and Ctrl-C is handled on a thread of its own while the main thread may be
// writing. So an unnamed file is written under a hidden temporary name in the
// folder of its path, opened with DELETE access and marked for deletion on
// its last close at once: unfinished, it goes when its handle closes, however
// the process ends, even killed outright. Once whole, the mark is cleared and
// the file renamed over its name through its own handle, replacing whatever
// the name held; a rename that fails marks it again. In that order the file
// is never deleted once it has its name; a kill between the two steps leaves
// the temporary name, which the next file made in that folder removes.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/output.h"
#include "platform/output_names.h"
#include "platform/utf16_windows.h"

struct OutputFile::Open {
    HANDLE handle = INVALID_HANDLE_VALUE;  // invalid once closed
    std::wstring path;
    // Where an unnamed file is written; empty for one written in place.
    std::wstring temporary;
    bool marked = false;  // for deletion on its last close
};

namespace {

constexpr std::string_view separators = "\\/";

bool mark_for_deletion(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The temporary names of processes that are gone: a process that runs still
// holds its file, marked for deletion, and one whose id has been taken again
// stays until a later sweep.
void remove_leftovers(const std::string& folder) {
    const std::wstring wide_folder = utf16_of(folder).value_or(L".");
    WIN32_FIND_DATAW found{};
    HANDLE listing = FindFirstFileW((wide_folder + L"\\.vxtract-*.tmp").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        std::optional<unsigned long> owner = temporary_name_owner(utf8_of(found.cFileName));
        if (!owner) {
            continue;
        }
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(*owner));
        if (process != nullptr) {
            CloseHandle(process);
        } else if (GetLastError() == ERROR_INVALID_PARAMETER) {
            DeleteFileW((wide_folder + L"\\" + found.cFileName).c_str());
        }
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
}

// The path as the rename takes it: the system's own form of the full path,
// which no length limits.
std::wstring rename_target(const std::wstring& path) {
    DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return path;
    }
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(length);
    if (full.compare(0, 4, L"\\\\?\\") == 0) {
        return L"\\??\\" + full.substr(4);
    }
    if (full.compare(0, 2, L"\\\\") == 0) {
        return L"\\??\\UNC\\" + full.substr(2);
    }
    return L"\\??\\" + full;
}

bool rename_replacing(HANDLE handle, const std::wstring& path) {
    const std::wstring target = rename_target(path);
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    target.copy(rename->FileName, target.size());
    return SetFileInformationByHandle(handle, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
    discard();
}

std::optional<OutputError> OutputFile::create(const std::string& path, Unfinished unfinished) {
    auto open = std::make_unique<Open>();
    open->path = utf16_of(path).value_or(std::wstring());
    const bool unnamed = unfinished == Unfinished::unnamed;
    if (unnamed) {
        // A folder would refuse the file only at its end; a link to one is
        // replaced like any other.
        DWORD attributes = GetFileAttributesW(open->path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            return OutputError{ERROR_ACCESS_DENIED};
        }
        const std::string folder = output_folder(path, separators);
        if (swept_folder_ != folder) {
            remove_leftovers(folder);
            swept_folder_ = folder;
        }
        open->temporary =
            utf16_of(temporary_path(path, separators, GetCurrentProcessId())).value_or(L"");
    }
    open->handle = CreateFileW(
        unnamed ? open->temporary.c_str() : open->path.c_str(),
        unnamed ? GENERIC_WRITE | DELETE : GENERIC_WRITE,
        unnamed ? FILE_SHARE_READ | FILE_SHARE_DELETE : FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (open->handle == INVALID_HANDLE_VALUE) {
        return OutputError{static_cast<int>(GetLastError())};
    }
    // Where the file system takes no mark, discard removes the file by name.
    open->marked = unnamed && mark_for_deletion(open->handle, true);
    open_ = std::move(open);
    return std::nullopt;
}

std::optional<OutputError> OutputFile::write(const void* bytes, std::size_t size) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        auto step = static_cast<DWORD>(size < (1U << 30) ? size : (1U << 30));
        DWORD written = 0;
        if (!WriteFile(open_->handle, next, step, &written, nullptr)) {
            return OutputError{static_cast<int>(GetLastError())};
        }
        next += written;
        size -= written;
    }
    return std::nullopt;
}

std::optional<OutputError> OutputFile::finish() {
    Open& open = *open_;
    if (!open.temporary.empty()) {
        if (open.marked && !mark_for_deletion(open.handle, false)) {
            return OutputError{static_cast<int>(GetLastError())};
        }
        open.marked = false;
        if (!rename_replacing(open.handle, open.path)) {
            const auto error = static_cast<int>(GetLastError());
            open.marked = mark_for_deletion(open.handle, true);
            return OutputError{error};
        }
        open.temporary.clear();
    }
    const HANDLE handle = open.handle;
    open.handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) {
        return OutputError{static_cast<int>(GetLastError())};
    }
    open_.reset();
    return std::nullopt;
}

void OutputFile::discard() {
    if (!open_) {
        return;
    }
    // A handle whose close failed is gone, and with it the mark.
    if (open_->handle != INVALID_HANDLE_VALUE) {
        CloseHandle(open_->handle);
    }
    if (!open_->marked && !open_->temporary.empty()) {
        DeleteFileW(open_->temporary.c_str());
    }
    open_.reset();
}
