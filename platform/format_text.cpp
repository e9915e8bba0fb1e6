// What the console of both hosts shares.
#include <cstdarg>
#include <cstdio>

#include "platform/console.h"

std::string format_text(const char* pattern, ...) {
    std::va_list arguments;
    va_start(arguments, pattern);
    std::va_list measuring;
    va_copy(measuring, arguments);
    // The measuring pass reads its own copy, because a va_list that vsnprintf has consumed cannot
    // be read again by the writing pass.
    int length = std::vsnprintf(nullptr, 0, pattern, measuring);
    va_end(measuring);
    // A failed measurement gives an empty text. Otherwise "%d" with 42 measures 2, and the writing
    // pass gets 3 so that the terminating null fits.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
    va_end(arguments);
    return text;
}

void write_err_line(const TextLine& line) {
    if (err_line_is_open()) {
        write_err("\n");
    }
    for (const TextPiece& piece : line) {
        if (piece.from_host) {
            write_err_host_text(piece.text);
        } else {
            write_err(piece.text);
        }
    }
    write_err("\n");
}
