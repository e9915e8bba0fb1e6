// Windows has drive letters of its own: a disc path is a host path, opened as
// it stands, and the letter is the drive that Windows gives it (a CD drive, a
// mounted ISO). Windows' names are case-blind.
#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/disc.h"

struct DiscFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

// The run never has more than one disc file open; the second slot is slack.
// The files live here rather than on the heap, so that a run that ends on a
// failure leaves nothing unowned.
std::array<DiscFile, 2> disc_files;

}  // namespace

DiscFile* open_disc_file(const std::string& disc_path) {
    // A null drive letter leaves the path empty, read as a C text.
    HANDLE handle = CreateFileA(disc_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    for (DiscFile& file : disc_files) {
        if (file.handle == INVALID_HANDLE_VALUE) {
            file.handle = handle;
            return &file;
        }
    }
    CloseHandle(handle);
    return nullptr;
}

DiscRead read_disc_file(DiscFile* file, unsigned char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        DWORD got = 0;
        auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - filled, 1U << 30));
        if (!ReadFile(file->handle, buffer + filled, wanted, &got, nullptr)) {
            return {filled, true};
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    return {filled, false};
}

void close_disc_file(DiscFile* file) {
    CloseHandle(file->handle);
    file->handle = INVALID_HANDLE_VALUE;
}
