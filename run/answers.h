// Answers read from standard input, one continuous stream of characters in
// which line ends are only characters: several answers may share a line.
#pragma once

#include <cstdint>
#include <optional>

// The next character, whatever it is, the newline of an empty line included;
// the null character once the input has ended.
char read_drive_letter();

// A signed decimal number after any white space. The first character that is
// not a digit ends it and is left for the next answer. An answer without a
// number (a letter, full-width digits, a lone sign, the end of the input) or
// beyond the signed 32-bit range has no value.
std::optional<std::int32_t> read_number();
