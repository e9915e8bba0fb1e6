#include "platform/windows_text.h"

std::wstring wide_from_utf8(std::string_view text) {
    int length = static_cast<int>(text.size());
    int wide_length = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_length > 0 ? wide_length : 0), L'\0');
    if (wide_length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wide_length);
    }
    return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
    int length = static_cast<int>(text.size());
    int utf8_length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(utf8_length > 0 ? utf8_length : 0), '\0');
    if (utf8_length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), utf8_length, nullptr,
                            nullptr);
    }
    return utf8;
}

std::string system_reason(DWORD error) {
    wchar_t* message = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0 || message == nullptr) {
        return "system error " + std::to_string(error);
    }
    std::wstring text(message, length);
    LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' ||
                             text.back() == L' ')) {
        text.pop_back();
    }
    return utf8_from_wide(text);
}
