// Windows cannot remove a file that is open unless it was opened for that,
// and Ctrl-C is handled on a thread of its own while the main thread may be
// writing. So the file is opened with DELETE access and marked for deletion
// on its last close at once, and the mark is cleared once the file is whole:
// an unfinished file goes when its handle closes, however the process ends,
// even killed outright.
#include <windows.h>

#include <string>

#include "platform/output.h"
#include "platform/utf16_windows.h"

namespace {

struct OutputFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool marked = false;  // for deletion on its last close
    bool through_link = false;
};

OutputFile output;

bool mark_for_deletion(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace

bool create_output_file(const std::string& name, int& error) {
    const std::wstring wide = utf16_of(name).value_or(std::wstring());
    // A link keeps its name; what it leads to is what gets written.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    output.through_link =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    output.handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output.handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return false;
    }
    output.marked = !output.through_link && GetFileType(output.handle) == FILE_TYPE_DISK &&
                    mark_for_deletion(output.handle, true);
    return true;
}

bool write_output_file(const unsigned char* bytes, std::size_t size, int& error) {
    while (size > 0) {
        auto step = static_cast<DWORD>(size < (1U << 30) ? size : (1U << 30));
        DWORD written = 0;
        if (!WriteFile(output.handle, bytes, step, &written, nullptr)) {
            error = static_cast<int>(GetLastError());
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool finish_output_file(int& error) {
    if (output.marked && !mark_for_deletion(output.handle, false)) {
        error = static_cast<int>(GetLastError());
        return false;
    }
    output.marked = false;
    if (!CloseHandle(output.handle)) {
        error = static_cast<int>(GetLastError());
        output.handle = INVALID_HANDLE_VALUE;
        return false;
    }
    output = OutputFile{};
    return true;
}

Discarded discard_output_file() {
    if (output.handle == INVALID_HANDLE_VALUE) {
        return Discarded::nothing_open;
    }
    CloseHandle(output.handle);
    Discarded result = output.marked         ? Discarded::removed
                       : output.through_link ? Discarded::link_target_left
                                             : Discarded::left;
    output = OutputFile{};
    return result;
}
