/*
 * Words system error codes, tells an empty drive and a full disk by them, and completes paths,
 * calling the wide functions and handing back UTF-8.
 */
#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/utf16_windows.h"

// In the user's language; without the line end and the period that the
// system's texts end with, since the text goes inside a line.
std::string host_error_text(int error) {
    wchar_t* text = nullptr;
    // Inserts such as %1 stay as written, since no arguments are passed for them.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "error " + std::to_string(error);
    }
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                          text[length - 1] == L' ' || text[length - 1] == L'.')) {
        --length;
    }
    // The system allocated the text, so it is copied before LocalFree.
    std::string reason = utf8_of(std::wstring_view(text, length));
    LocalFree(text);
    return reason;
}

bool is_no_medium_error(int error) {
    return error == ERROR_NOT_READY;
}

bool is_disk_full_error(int error) {
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

std::string full_host_path(const std::string& name) {
    const std::wstring wide = utf16_of(name).value_or(std::wstring());
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return name;
    }
    std::wstring full(size, L'\0');
    // The first call counted the closing null, this one does not: C:\a gives 5, then 4, so the
    // view ends before it.
    size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    return utf8_of(std::wstring_view(full.data(), size));
}
