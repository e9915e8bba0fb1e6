/*
 * Carries the program's texts out through the C streams, reads answers one character at a time and
 * ends the run. prepare_console comes before the first write, since it sets the buffering and may
 * point error_stream at stdout. Redirected text then waits in its buffer until that fills or the
 * process exits; a read flushes standard output only.
 */
#include "platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Where standard error goes; standard output's stream when both reach the same
// file or pipe, so that a log of both keeps the order of writing.
std::FILE* error_stream = stderr;

bool same_file(int first_fd, int second_fd) {
    struct stat first {};
    struct stat second {};
    // An inode number is unique only within its device, so both must match; a failed fstat counts
    // as different.
    return fstat(first_fd, &first) == 0 && fstat(second_fd, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void write_text(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

constexpr std::size_t redirected_buffer_size = 64 * 1024;

}  // namespace

void prepare_console() {
    bool out_is_terminal = isatty(STDOUT_FILENO) != 0;
    bool err_is_terminal = isatty(STDERR_FILENO) != 0;
    std::setvbuf(stdout, nullptr, out_is_terminal ? _IONBF : _IOFBF, redirected_buffer_size);
    std::setvbuf(stderr, nullptr, err_is_terminal ? _IONBF : _IOFBF, redirected_buffer_size);
    if (!out_is_terminal && !err_is_terminal && same_file(STDOUT_FILENO, STDERR_FILENO)) {
        error_stream = stdout;
    }
}

void write_out(std::string_view text) {
    write_text(stdout, text);
}

void write_err(std::string_view text) {
    write_text(error_stream, text);
}

std::string format_text(const char* pattern, ...) {
    std::va_list arguments;
    va_start(arguments, pattern);
    std::va_list measuring;
    // Measuring uses up an argument list, so it gets a copy. For "%d" with 812 it returns 3; the
    // second pass may write 4, the last the null.
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, pattern, measuring);
    va_end(measuring);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
    va_end(arguments);
    return text;
}

int read_input_char() {
    std::fflush(stdout);
    return std::getchar();
}

void unread_input_char(int character) {
    std::ungetc(character, stdin);
}

void end_run() {
    // std::exit flushes what the streams still hold.
    std::exit(1);
}
