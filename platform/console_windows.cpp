// Windows: a console gets each text whole as UTF-16 through WriteConsoleW, so
// that the Japanese reads right whatever the console's code page. A stream
// redirected to a file or a pipe gets the program's own bytes through the C
// runtime in text mode, each "\n" as "\r\n", as any Windows console program's
// log; standard input is read in text mode too, so "\r\n" reads as "\n".
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"

namespace {

// The program's texts are code page 932, the Shift_JIS of Windows.
constexpr UINT own_code_page = 932;

struct Stream {
    std::FILE* file;
    DWORD handle_id;
    HANDLE console = nullptr;  // null when the stream is redirected
};

Stream out_stream{stdout, STD_OUTPUT_HANDLE};
Stream err_stream{stderr, STD_ERROR_HANDLE};
// The stream written last. The C runtime flushes each buffer in its own order,
// so a redirected stream is written out before the other one is written: a log
// of both in one file keeps the order of writing.
Stream* last_written = nullptr;

constexpr std::size_t redirected_buffer_size = std::size_t{64} * 1024;

void prepare_stream(Stream& stream) {
    HANDLE handle = GetStdHandle(stream.handle_id);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        stream.console = handle;
        return;
    }
    _setmode(_fileno(stream.file), _O_TEXT);
    std::setvbuf(stream.file, nullptr, _IOFBF, redirected_buffer_size);
}

void write_console(HANDLE console, std::string_view text) {
    int length = static_cast<int>(text.size());
    int wide_length = MultiByteToWideChar(own_code_page, 0, text.data(), length, nullptr, 0);
    if (wide_length <= 0) {
        return;
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(own_code_page, 0, text.data(), length, wide.data(), wide_length);
    const wchar_t* next = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        // Old consoles refuse single writes much larger than this.
        auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
        DWORD written = 0;
        if (!WriteConsoleW(console, next, chunk, &written, nullptr) || written == 0) {
            return;
        }
        next += written;
        left -= written;
    }
}

void write_text(Stream& stream, std::string_view text) {
    if (last_written != nullptr && last_written != &stream && last_written->console == nullptr) {
        std::fflush(last_written->file);
    }
    last_written = &stream;
    if (stream.console != nullptr) {
        write_console(stream.console, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream.file);
}

}  // namespace

void prepare_console() {
    prepare_stream(out_stream);
    prepare_stream(err_stream);
    _setmode(_fileno(stdin), _O_TEXT);
}

void write_out(std::string_view text) {
    write_text(out_stream, text);
}

void write_err(std::string_view text) {
    write_text(err_stream, text);
}

int read_input_char() {
    std::fflush(stdout);
    std::fflush(stderr);
    return std::getchar();
}

void unread_input_char(int character) {
    std::ungetc(character, stdin);
}

void end_run() {
    std::exit(1);
}
