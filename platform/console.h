// The console as the host gives it: texts out on standard output and standard
// error, answers in from standard input, and the end of the run.
#pragma once

#include <string>
#include <string_view>

// Chooses each stream's buffering and character set; call once before anything
// is written. A terminal gets every text the moment it is written, in the
// character set of the locale; a file or pipe is buffered and gets the
// program's own bytes unchanged.
void prepare_console();

// Texts are the program's own bytes (Shift_JIS where they are Japanese).
void write_out(std::string_view text);
void write_err(std::string_view text);

// A text of the program's own bytes as a terminal of another character set
// shows it; a character that the set lacks becomes "?".
std::string convert_from_shift_jis(std::string_view text, const char* charset);

// printf-style formatting into a text; a %s argument is read up to its first
// null character.
std::string format_text(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The next character of standard input, or -1 once the input has ended. What
// has been written to standard output is shown before the program waits.
int read_input_char();
// Puts one character read back, to be the next one read.
void unread_input_char(int character);

// Writes out every stream and ends the process with status 1, the status of
// every run.
[[noreturn]] void end_run();
