/*
 * Reads answers from the console's character stream with one character of lookahead, which
 * read_number puts back when it is not part of the number. For "D\n12\n" the drive letter takes
 * "D", and read_number skips the newline, gives 12 and leaves the last newline unread.
 */
#include "run/answers.h"

#include <cstdio>

#include "platform/console.h"

namespace {

bool is_white_space(int character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' ||
           character == '\v' || character == '\f';
}

bool is_digit(int character) {
    return character >= '0' && character <= '9';
}

}  // namespace

char read_drive_letter() {
    int character = read_input_char();
    return character == EOF ? '\0' : static_cast<char>(character);
}

std::optional<std::int32_t> read_number() {
    int character = read_input_char();
    while (is_white_space(character)) {
        character = read_input_char();
    }
    bool negative = false;
    if (character == '-' || character == '+') {
        negative = character == '-';
        character = read_input_char();
    }
    if (!is_digit(character)) {
        if (character != EOF) {
            unread_input_char(character);
        }
        // A sign already taken is not put back: "-x" leaves only "x" for the next answer.
        return std::nullopt;
    }
    // The magnitude may reach 2^31 only for a negative number.
    constexpr std::int64_t magnitude_limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    bool too_large = false;
    while (is_digit(character)) {
        magnitude = magnitude * 10 + (character - '0');
        if (magnitude > magnitude_limit) {
            too_large = true;
            // Holding the magnitude at the limit keeps the next multiplication within 64 bits,
            // while the loop still takes the remaining digits so that they don't become the next
            // answer.
            magnitude = magnitude_limit;
        }
        character = read_input_char();
    }
    if (character != EOF) {
        unread_input_char(character);
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    // 2147483648 passes the loop and is turned down here, while -2147483648 fits.
    if (too_large || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}
