/*
 * Writes texts to the standard streams byte for byte, flushing after each, and converts Shift_JIS
 * texts to the character set that the locale names. prepare_terminal has to run first: until
 * setlocale has taken the environment's locale, nl_langinfo answers for the plain C one.
 */
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "platform/terminal.h"
#include "platform/terminal_charset.h"

namespace {

void write_all(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void prepare_terminal() {
    std::setlocale(LC_CTYPE, "");
}

bool output_is_terminal() {
    return isatty(STDOUT_FILENO) != 0;
}

int terminal_columns() {
    winsize size{};
    // A terminal that was never told its size can report 0 columns, which counts as no answer.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

void show(std::string_view text) {
    write_all(stdout, text);
}

void show_error(std::string_view text) {
    write_all(stderr, text);
}

std::string host_text_from_shift_jis(std::string_view text) {
    const char* charset = nl_langinfo(CODESET);
    // The plain C locale's ASCII is taken as UTF-8, as vxtract takes it.
    if (charset == nullptr || *charset == '\0' || strcasecmp(charset, "ANSI_X3.4-1968") == 0) {
        charset = "UTF-8";
    }
    return convert_from_shift_jis(text, charset);
}
