// The console as the host gives it: texts out on standard output and standard
// error, answers in from standard input, and the end of the run.
#pragma once

#include <string>
#include <string_view>

// Chooses how each stream is written; call once before anything is written. A
// terminal or console gets every text the moment it is written, in a form it
// shows (the locale's character set on POSIX, UTF-16 through WriteConsoleW on
// Windows); a file or pipe is buffered and gets the program's own bytes.
void prepare_console();

// Texts are the program's own bytes (Shift_JIS where they are Japanese).
void write_out(std::string_view text);
void write_err(std::string_view text);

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
