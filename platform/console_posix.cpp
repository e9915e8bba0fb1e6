#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/interruption.h"
#include "platform/plain_text.h"
#include "platform/terminal_charset.h"

namespace {

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// Where a stream's text ends up, and whether its last line is unfinished
// there.
struct Destination {
    char last = '\n';
};

struct Stream {
    std::FILE* file;
    Destination* destination;
    bool is_terminal = false;
    // Written out after each text, for a report.
    bool at_once = false;
    // From the program's bytes to the terminal's character set; none where the
    // bytes go out unchanged.
    iconv_t converter = no_converter;
    // From the host's texts to the program's own, for a redirected stream.
    iconv_t host_converter = no_converter;
};

// The console's one-time setting, made by prepare_console for the process's
// own two streams, which end_interrupted writes out from wherever the run is.
Destination out_destination;
Destination err_destination;
Stream out_stream{stdout, &out_destination};
Stream err_stream{stderr, &err_destination};
// Standard error's stream; standard output's when both reach the same file or
// pipe, so that a log of both keeps the order of writing.
Stream* error_stream = &err_stream;

bool same_file(int first_fd, int second_fd) {
    struct stat first {};
    struct stat second {};
    return fstat(first_fd, &first) == 0 && fstat(second_fd, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool shows_shift_jis(const char* charset) {
    constexpr std::array<const char*, 7> names{"CP932", "WINDOWS-31J", "SHIFT_JIS", "SHIFT-JIS",
                                               "SJIS",  "MS_KANJI",    "CSSHIFTJIS"};
    for (const char* name : names) {
        if (strcasecmp(charset, name) == 0) {
            return true;
        }
    }
    return false;
}

// The character set a terminal is taken to show: the locale's, except that the
// plain C locale's ASCII is taken as UTF-8, since a terminal that truly shows
// only ASCII is rare and "?" for every Japanese word would help nobody.
const char* terminal_charset() {
    const char* charset = nl_langinfo(CODESET);
    if (charset == nullptr || *charset == '\0' || strcasecmp(charset, "ANSI_X3.4-1968") == 0 ||
        strcasecmp(charset, "ASCII") == 0 || strcasecmp(charset, "US-ASCII") == 0) {
        return "UTF-8";
    }
    return charset;
}

bool is_lead_byte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool is_trail_byte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The length of the character at the front: two bytes for a lead byte with
// its trail byte, else one.
std::size_t shift_jis_length(std::string_view text) {
    auto first = static_cast<unsigned char>(text[0]);
    return text.size() >= 2 && is_lead_byte(first) &&
                   is_trail_byte(static_cast<unsigned char>(text[1]))
               ? 2
               : 1;
}

// The length of the UTF-8 sequence at the front, one for a stray byte.
std::size_t utf8_length(std::string_view text) {
    auto first = static_cast<unsigned char>(text[0]);
    std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return std::min(length, text.size());
}

std::size_t single_byte_length(std::string_view) {
    return 1;
}

using CharacterLength = std::size_t (*)(std::string_view);

std::string convert(iconv_t converter, std::string_view text,
                    CharacterLength character_length = shift_jis_length) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string converted;
    std::array<char, 1024> chunk;
    while (!text.empty()) {
        char* in = const_cast<char*>(text.data());
        std::size_t in_left = text.size();
        char* out = chunk.data();
        std::size_t out_left = chunk.size();
        std::size_t result = iconv(converter, &in, &in_left, &out, &out_left);
        int error = errno;
        converted.append(chunk.data(), chunk.size() - out_left);
        text.remove_prefix(text.size() - in_left);
        if (result == static_cast<std::size_t>(-1) && error != E2BIG && !text.empty()) {
            // A character that cannot be shown, or no character at all.
            converted += '?';
            text.remove_prefix(character_length(text));
        }
    }
    // A character set with shift states ends the text in its initial state.
    char* out = chunk.data();
    std::size_t out_left = chunk.size();
    iconv(converter, nullptr, nullptr, &out, &out_left);
    converted.append(chunk.data(), chunk.size() - out_left);
    return converted;
}

bool is_ascii(std::string_view text) {
    for (char character : text) {
        if (static_cast<unsigned char>(character) >= 0x80) {
            return false;
        }
    }
    return true;
}

void write_bytes(const Stream& stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream.file);
    if (!text.empty()) {
        stream.destination->last = text.back();
    }
    if (stream.at_once) {
        std::fflush(stream.file);
    }
}

void write_text(const Stream& stream, std::string_view text) {
    if (stream.converter == no_converter || is_ascii(text)) {
        write_bytes(stream, text);
        return;
    }
    write_bytes(stream, convert(stream.converter, text));
}

// The locale's character set, in which the host's texts come: part of the
// console's one-time setting.
const char* host_charset = "UTF-8";

// A terminal shows the host's text as it is, since it is the locale's; a file
// or pipe gets it in the program's own code page, "?" for what that lacks.
void write_host_text(Stream& stream, std::string_view text) {
    std::string shown = without_controls(text);
    if (stream.is_terminal || is_ascii(shown)) {
        write_bytes(stream, shown);
        return;
    }
    if (stream.host_converter == no_converter) {
        stream.host_converter = iconv_open(own_charset, host_charset);
        if (stream.host_converter == no_converter) {
            write_bytes(stream, shown);
            return;
        }
    }
    const bool is_utf8 = strcasecmp(host_charset, "UTF-8") == 0;
    write_bytes(stream,
                convert(stream.host_converter, shown, is_utf8 ? utf8_length : single_byte_length));
}

constexpr std::size_t redirected_buffer_size = std::size_t{64} * 1024;

void prepare_stream(Stream& stream, bool is_terminal, const char* charset, ConsoleUse use) {
    stream.is_terminal = is_terminal;
    stream.at_once = use == ConsoleUse::report;
    std::setvbuf(stream.file, nullptr, is_terminal ? _IONBF : _IOFBF, redirected_buffer_size);
    if (use == ConsoleUse::dialogue && is_terminal && !shows_shift_jis(charset)) {
        stream.converter = iconv_open(charset, own_charset);
    }
}

}  // namespace

void prepare_console(ConsoleUse use) {
    std::setlocale(LC_CTYPE, "");
    // The system's reasons in the user's language.
    std::setlocale(LC_MESSAGES, "");
    const char* charset = terminal_charset();
    host_charset = charset;
    bool out_is_terminal = isatty(STDOUT_FILENO) != 0;
    bool err_is_terminal = isatty(STDERR_FILENO) != 0;
    prepare_stream(out_stream, out_is_terminal, charset, use);
    prepare_stream(err_stream, err_is_terminal, charset, use);
    if (same_file(STDOUT_FILENO, STDERR_FILENO)) {
        err_stream.destination = &out_destination;
        if (!out_is_terminal && !err_is_terminal) {
            error_stream = &out_stream;
        }
    }
}

bool err_line_is_open() {
    return error_stream->destination->last != '\n';
}

void write_err_host_text(std::string_view text) {
    write_host_text(*error_stream, text);
}

void flush_err() {
    std::fflush(error_stream->file);
}

void write_out(std::string_view text) {
    write_text(out_stream, text);
}

void write_err(std::string_view text) {
    write_text(*error_stream, text);
}

std::string convert_from_shift_jis(std::string_view text, const char* charset) {
    iconv_t converter = iconv_open(charset, own_charset);
    if (converter == no_converter) {
        return std::string(text);
    }
    std::string converted = convert(converter, text);
    iconv_close(converter);
    return converted;
}

bool output_is_terminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool terminal_takes_control_sequences() {
    return output_is_terminal();
}

int terminal_columns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

std::string host_text_from_shift_jis(std::string_view text) {
    return convert_from_shift_jis(text, terminal_charset());
}

int read_input_char() {
    std::fflush(stdout);
    std::fflush(stderr);
    wait_for_answer(true);
    int character = std::getchar();
    wait_for_answer(false);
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
