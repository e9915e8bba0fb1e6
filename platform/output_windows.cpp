// Windows cannot remove a file that is open unless it was opened for that,
// and Ctrl-C is handled on a thread of its own while the main thread may be
// writing. So a file to be removed unless finished is opened with DELETE
// access and marked for deletion on its last close at once, and the mark is
// cleared once the file is whole: an unfinished file goes when its handle
// closes, however the process ends, even killed outright.
#include <windows.h>

#include <string>

#include "platform/output.h"
#include "platform/utf16_windows.h"

struct OutputFile::Open {
    HANDLE handle = INVALID_HANDLE_VALUE;  // invalid once closed
    bool marked = false;                   // for deletion on its last close
    bool through_link = false;
};

namespace {

bool mark_for_deletion(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() {
    discard();
}

std::optional<OutputError> OutputFile::create(const std::string& path, Unfinished unfinished) {
    const std::wstring wide = utf16_of(path).value_or(std::wstring());
    const bool removed = unfinished == Unfinished::removed;
    // A link keeps its name; what it leads to is what gets written.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool through_link =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    HANDLE handle = CreateFileW(wide.c_str(), removed ? GENERIC_WRITE | DELETE : GENERIC_WRITE,
                                removed ? FILE_SHARE_READ | FILE_SHARE_DELETE : FILE_SHARE_READ,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return OutputError{static_cast<int>(GetLastError())};
    }
    open_ = std::make_unique<Open>();
    open_->handle = handle;
    open_->through_link = through_link;
    open_->marked = removed && !through_link && GetFileType(handle) == FILE_TYPE_DISK &&
                    mark_for_deletion(handle, true);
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
    if (open_->marked && !mark_for_deletion(open_->handle, false)) {
        return OutputError{static_cast<int>(GetLastError())};
    }
    open_->marked = false;
    if (!CloseHandle(open_->handle)) {
        open_->handle = INVALID_HANDLE_VALUE;
        return OutputError{static_cast<int>(GetLastError())};
    }
    open_.reset();
    return std::nullopt;
}

Discarded OutputFile::discard() {
    // A handle whose close failed is gone, and with it the mark.
    if (!open_ || open_->handle == INVALID_HANDLE_VALUE) {
        open_.reset();
        return Discarded::nothing_open;
    }
    CloseHandle(open_->handle);
    Discarded result = open_->marked         ? Discarded::removed
                       : open_->through_link ? Discarded::link_target_left
                                             : Discarded::left;
    open_.reset();
    return result;
}
