// The conversion that a POSIX terminal's text goes through.
#pragma once

#include <string>
#include <string_view>

// A text of the program's own bytes as a terminal of another character set
// shows it; a character that the set lacks becomes "?".
std::string convert_from_shift_jis(std::string_view text, const char* charset);
