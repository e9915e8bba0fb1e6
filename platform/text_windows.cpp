// Windows: code pages through the host's own tables, the same conversions
// that the ANSI functions make.
#include <windows.h>

#include "platform/code_page.h"
#include "platform/text.h"
#include "platform/utf16_windows.h"

namespace {

// The text of `bytes` in a code page as UTF-16. With MB_ERR_INVALID_CHARS in
// `flags`, none when a byte sequence is not valid in it.
std::optional<std::wstring> from_code_page(UINT code_page, std::string_view bytes, DWORD flags) {
    if (bytes.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(bytes.size());
    const int wide_length = MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
    if (wide_length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(code_page, flags, bytes.data(), length, wide.data(), wide_length);
    return wide;
}

}  // namespace

std::wstring utf16_in_code_page(unsigned code_page, std::string_view bytes) {
    return from_code_page(code_page, bytes, 0).value_or(std::wstring());
}

std::optional<std::wstring> utf16_of(std::string_view utf8) {
    return from_code_page(CP_UTF8, utf8, MB_ERR_INVALID_CHARS);
}

std::string utf8_of(std::wstring_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    const int length = static_cast<int>(utf16.size());
    const int utf8_length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(utf8_length > 0 ? utf8_length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, utf8.data(), utf8_length, nullptr,
                        nullptr);
    return utf8;
}

std::optional<std::string> cp932_as_utf8(std::string_view bytes) {
    std::optional<std::wstring> wide = from_code_page(own_code_page, bytes, MB_ERR_INVALID_CHARS);
    if (!wide) {
        return std::nullopt;
    }
    return utf8_of(*wide);
}
