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
#include <cstring>
#include <string>

#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/interruption.h"
#include "platform/utf16_windows.h"

namespace {

// Where a stream's text ends up, and whether its last line is unfinished
// there.
struct Destination {
    char last = '\n';
};

struct Stream {
    std::FILE* file;
    DWORD handle_id;
    Destination* destination;
    HANDLE console = nullptr;  // null when the stream is redirected
    // Written out after each text, for a report.
    bool at_once = false;
    // The console obeys "\x1b[K" and its kin: it took virtual-terminal
    // processing when asked.
    bool takes_control_sequences = false;
};

// The console's one-time setting, made by prepare_console for the process's
// own two streams, which end_interrupted writes out from wherever the run is.
Destination out_destination;
Destination err_destination;
Stream out_stream{stdout, STD_OUTPUT_HANDLE, &out_destination};
Stream err_stream{stderr, STD_ERROR_HANDLE, &err_destination};
// The stream written last. The C runtime flushes each buffer in its own order,
// so a redirected stream is written out before the other one is written: a log
// of both in one file keeps the order of writing.
Stream* last_written = nullptr;

constexpr std::size_t redirected_buffer_size = std::size_t{64} * 1024;

// The program's texts as a console shows them: Shift_JIS for the dialogue,
// the host's UTF-8 for a report; part of the console's one-time setting.
UINT console_code_page = own_code_page;

HANDLE console_of(DWORD handle_id) {
    HANDLE handle = GetStdHandle(handle_id);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)
               ? handle
               : nullptr;
}

void prepare_stream(Stream& stream, ConsoleUse use) {
    stream.at_once = use == ConsoleUse::report;
    stream.console = console_of(stream.handle_id);
    if (stream.console != nullptr) {
        return;
    }
    _setmode(_fileno(stream.file), _O_TEXT);
    std::setvbuf(stream.file, nullptr, _IOFBF, redirected_buffer_size);
}

void write_console_wide(HANDLE console, const std::wstring& wide) {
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

void write_console(HANDLE console, std::string_view text) {
    write_console_wide(console, utf16_in_code_page(console_code_page, text));
}

void before_writing(Stream& stream, std::string_view text) {
    if (last_written != nullptr && last_written != &stream && last_written->console == nullptr) {
        std::fflush(last_written->file);
    }
    last_written = &stream;
    if (!text.empty()) {
        stream.destination->last = text.back();
    }
}

void write_text(Stream& stream, std::string_view text) {
    before_writing(stream, text);
    if (stream.console != nullptr) {
        write_console(stream.console, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream.file);
    if (stream.at_once) {
        std::fflush(stream.file);
    }
}

// A host's text is UTF-8: UTF-16 on a console, and in a file or pipe the
// program's own code page, "?" for what that lacks. Control characters would
// act on a console rather than show.
void write_host_text(Stream& stream, std::string_view text) {
    std::wstring wide = utf16_in_code_page(CP_UTF8, text);
    for (wchar_t& character : wide) {
        if (character < 0x20 || (character >= 0x7F && character <= 0x9F)) {
            character = L'?';
        }
    }
    before_writing(stream, text);
    if (stream.console != nullptr) {
        write_console_wide(stream.console, wide);
        return;
    }
    // Code page 932 holds nothing beyond the first plane: a pair of surrogates
    // is one character it lacks.
    wide.erase(std::remove_if(wide.begin(), wide.end(),
                              [](wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }),
               wide.end());
    std::replace_if(
        wide.begin(), wide.end(), [](wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }, L'?');
    // No best fit: a character the code page lacks is "?", not a look-alike.
    constexpr DWORD flags = WC_NO_BEST_FIT_CHARS;
    const int wide_length = static_cast<int>(wide.size());
    int length = WideCharToMultiByte(own_code_page, flags, wide.data(), wide_length, nullptr, 0,
                                     "?", nullptr);
    if (length <= 0) {
        return;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(own_code_page, flags, wide.data(), wide_length, bytes.data(), length, "?",
                        nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stream.file);
}

// Whether both streams reach the same console, file or pipe. FileIdInfo
// tells pipes apart too, where Wine and older Windows give it; without it a
// file's index serves.
bool same_destination(const Stream& first, const Stream& second) {
    if (first.console != nullptr || second.console != nullptr) {
        return first.console != nullptr && second.console != nullptr;
    }
    HANDLE one = GetStdHandle(first.handle_id);
    HANDLE other = GetStdHandle(second.handle_id);
    FILE_ID_INFO one_id{};
    FILE_ID_INFO other_id{};
    if (GetFileInformationByHandleEx(one, FileIdInfo, &one_id, sizeof one_id) &&
        GetFileInformationByHandleEx(other, FileIdInfo, &other_id, sizeof other_id)) {
        return one_id.VolumeSerialNumber == other_id.VolumeSerialNumber &&
               std::memcmp(&one_id.FileId, &other_id.FileId, sizeof one_id.FileId) == 0;
    }
    BY_HANDLE_FILE_INFORMATION one_info{};
    BY_HANDLE_FILE_INFORMATION other_info{};
    return GetFileInformationByHandle(one, &one_info) &&
           GetFileInformationByHandle(other, &other_info) &&
           one_info.dwVolumeSerialNumber == other_info.dwVolumeSerialNumber &&
           one_info.nFileIndexHigh == other_info.nFileIndexHigh &&
           one_info.nFileIndexLow == other_info.nFileIndexLow;
}

}  // namespace

void prepare_console(ConsoleUse use) {
    prepare_stream(out_stream, use);
    prepare_stream(err_stream, use);
    if (same_destination(out_stream, err_stream)) {
        err_stream.destination = &out_destination;
    }
    _setmode(_fileno(stdin), _O_TEXT);
    if (use == ConsoleUse::report) {
        console_code_page = CP_UTF8;
        // A report draws a line again with "\x1b[K", which a console obeys
        // once it is asked to.
        if (out_stream.console != nullptr) {
            DWORD mode = 0;
            out_stream.takes_control_sequences =
                GetConsoleMode(out_stream.console, &mode) &&
                SetConsoleMode(out_stream.console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

bool output_is_terminal() {
    return console_of(STD_OUTPUT_HANDLE) != nullptr;
}

bool terminal_takes_control_sequences() {
    return out_stream.takes_control_sequences;
}

int terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO information{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &information)) {
        return information.srWindow.Right - information.srWindow.Left + 1;
    }
    return 80;
}

std::string host_text_from_shift_jis(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    return utf8_of(utf16_in_code_page(own_code_page, text));
}

bool err_line_is_open() {
    return err_stream.destination->last != '\n';
}

void write_err_host_text(std::string_view text) {
    write_host_text(err_stream, text);
}

void flush_err() {
    if (err_stream.console == nullptr) {
        std::fflush(err_stream.file);
    }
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
    int character = std::getchar();
    if (interrupted()) {
        end_interrupted();
    }
    return character;
}

void unread_input_char(int character) {
    std::ungetc(character, stdin);
}

void end_run() {
    if (interrupted()) {
        end_interrupted();
    }
    std::exit(1);
}
