// Standard output and error of a program whose own texts are the host's
// (bytes as given on POSIX, UTF-8 on Windows) and which also shows texts of
// vxtract's Shift_JIS bytes: on a Windows console through WriteConsoleW, else
// the bytes written as they are; on Windows a redirected "\n" becomes "\r\n".
#pragma once

#include <string>
#include <string_view>

// Call once before anything is shown.
void prepare_terminal();
bool output_is_terminal();
// The width of the terminal on standard output; 80 when it cannot be told.
int terminal_columns();

// Each text goes out at once.
void show(std::string_view text);
void show_error(std::string_view text);

// A text of vxtract's Shift_JIS bytes as a host text: in the locale's
// character set on POSIX (UTF-8 for the plain C locale), UTF-8 on Windows.
std::string host_text_from_shift_jis(std::string_view text);
