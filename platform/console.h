// The console as the host gives it, for both programs: texts out on standard
// output and standard error, answers in from standard input, and the end of
// the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a program writes on the console.
enum class ConsoleUse {
    // vxtract: its own texts are Shift_JIS bytes, and a stream redirected to
    // a file or pipe keeps them so, the host's texts converted to them; such
    // a stream is written out in large blocks.
    dialogue,
    // vxtract-whole-disc: its own texts are the host's (bytes as given on
    // POSIX, UTF-8 on Windows), written as they are; each goes out at once,
    // since its runs take minutes, and a terminal obeys the control sequences
    // that draw a line again in place.
    report,
};

// Chooses how each stream is written; call once before anything is written. A
// terminal or console gets every text the moment it is written, in a form it
// shows (the locale's character set on POSIX, UTF-16 through WriteConsoleW on
// Windows); a file or pipe gets the program's own bytes.
void prepare_console(ConsoleUse use = ConsoleUse::dialogue);

// Texts are the program's own bytes: Shift_JIS where they are Japanese, or
// for a report the host's.
void write_out(std::string_view text);
void write_err(std::string_view text);

// Whether standard output is a terminal or console, and its width in columns;
// 80 when it cannot be told.
bool output_is_terminal();
int terminal_columns();
// Whether that terminal obeys the control sequence that clears a line's end
// ("\x1b[K"): a Windows console only once it took virtual-terminal processing.
bool terminal_takes_control_sequences();

// A text of vxtract's Shift_JIS bytes as a host text: in the character set a
// terminal of the locale shows on POSIX, UTF-8 on Windows.
std::string host_text_from_shift_jis(std::string_view text);

// A piece of a line that explains a failure: the program's own text, or a text
// of the host's, such as a path or the system's reason, in the host's own
// encoding (the locale's on POSIX, UTF-8 on Windows). A host text is shown
// as the user wrote it, in whatever the stream shows, its control characters
// as "?".
struct TextPiece {
    std::string text;
    bool from_host = false;
};
using TextLine = std::vector<TextPiece>;
// Writes the line on standard error, on a line of its own: after a line end
// where the text it follows ends up (standard error alone, or with standard
// output in one place) is not at the start of a line.
void write_err_line(const TextLine& line);
// What the line is written with, on each host: whether the last line where
// standard error ends up is unfinished, and a host's text in the form the
// stream shows.
bool err_line_is_open();
void write_err_host_text(std::string_view text);
// Writes out what standard error holds, so that a program reading it sees
// the progress as it is made.
void flush_err();

// printf-style formatting into a text; a %s argument is read up to its first
// null character.
std::string format_text(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The next character of standard input, or -1 once the input has ended. What
// has been written to standard output is shown before the program waits.
int read_input_char();
// Puts one character read back, to be the next one read.
void unread_input_char(int character);

// Writes out every stream and ends the process with status 1, the status of
// every run, once the run has closed what it owns; after an interruption it
// ends as the interruption ends a program.
[[noreturn]] void end_run();
