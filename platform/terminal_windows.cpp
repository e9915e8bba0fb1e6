/*
 * Sends each text one of two ways, chosen anew at every call: a console gets UTF-16 through
 * WriteConsoleW, anything else gets the bytes through the C stream, flushed at once.
 * prepare_terminal readies both, with text mode on the streams for line ends and escape sequences
 * on the console.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/terminal.h"
#include "platform/utf16_windows.h"

namespace {

// The program's texts are code page 932, the Shift_JIS of Windows.
constexpr UINT vxtract_code_page = 932;

HANDLE console_of(DWORD handle_id) {
    HANDLE handle = GetStdHandle(handle_id);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, so a redirected stream gives null here.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)
               ? handle
               : nullptr;
}

void write_text(DWORD handle_id, std::FILE* stream, std::string_view text) {
    if (HANDLE console = console_of(handle_id); console != nullptr) {
        // Bytes that are not valid UTF-8 become an empty text, and the console then shows nothing.
        std::wstring wide = utf16_of(text).value_or(std::wstring());
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void prepare_terminal() {
    _setmode(_fileno(stdout), _O_TEXT);
    _setmode(_fileno(stderr), _O_TEXT);
    // The bar clears the rest of its line with "\x1b[K", which a console
    // obeys once it is asked to.
    if (HANDLE console = console_of(STD_OUTPUT_HANDLE); console != nullptr) {
        DWORD mode = 0;
        GetConsoleMode(console, &mode);
        // SetConsoleMode replaces all the flags, so the present ones are read first and kept.
        SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

bool output_is_terminal() {
    return console_of(STD_OUTPUT_HANDLE) != nullptr;
}

int terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO information{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &information)) {
        // Both edges belong to the window: Left 0 and Right 119 make 120 columns.
        return information.srWindow.Right - information.srWindow.Left + 1;
    }
    return 80;
}

void show(std::string_view text) {
    write_text(STD_OUTPUT_HANDLE, stdout, text);
}

void show_error(std::string_view text) {
    write_text(STD_ERROR_HANDLE, stderr, text);
}

std::string host_text_from_shift_jis(std::string_view text) {
    int length = static_cast<int>(text.size());
    // This first call only measures. An empty text measures 0 as well and comes back as it is.
    int wide_length = MultiByteToWideChar(vxtract_code_page, 0, text.data(), length, nullptr, 0);
    if (wide_length <= 0) {
        return std::string(text);
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(vxtract_code_page, 0, text.data(), length, wide.data(), wide_length);
    return utf8_of(wide);
}
