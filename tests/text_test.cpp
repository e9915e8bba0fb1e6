// The characters of a UTF-8 text, taken one at a time as the case-blind name
// match and a sheet's FILE name take them.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/plain_text.h"

namespace {

// Each case's bytes, the character they begin with (none for a sequence that
// is not well-formed), and what is left of them after it. The ranges are
// those of the Unicode standard's table of well-formed UTF-8 byte sequences.
struct Utf8Case {
    const char* name;
    std::string bytes;
    std::optional<char32_t> character;
    std::string_view rest;
};

const Utf8Case utf8_cases[] = {
    {"ASCII", "A!", U'A', "!"},
    {"null", std::string(1, '\0'), U'\0', ""},
    {"smallest two bytes", "\xC2\x80", U'\u0080', ""},
    {"largest two bytes", "\xDF\xBF", U'\u07FF', ""},
    {"smallest three bytes", "\xE0\xA0\x80", U'\u0800', ""},
    {"before the surrogates", "\xED\x9F\xBF", U'\uD7FF', ""},
    {"after the surrogates", "\xEE\x80\x80", U'\uE000', ""},
    {"Japanese", "\xE5\xA3\xB0x", U'\u58F0', "x"},
    {"largest three bytes", "\xEF\xBF\xBF", U'\uFFFF', ""},
    {"smallest four bytes", "\xF0\x90\x80\x80", U'\U00010000', ""},
    {"emoji", "\xF0\x9F\x8E\xA4", U'\U0001F3A4', ""},
    {"largest of all", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', ""},
    // What is not well-formed is left whole.
    {"empty", "", std::nullopt, ""},
    {"lone continuation byte", "\x80", std::nullopt, ""},
    {"overlong two bytes", "\xC1\xBF", std::nullopt, ""},
    {"overlong U+0001", "\xE0\x80\x81", std::nullopt, ""},
    {"overlong U+07FF", "\xE0\x9F\xBF", std::nullopt, ""},
    {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", std::nullopt, ""},
    {"first surrogate", "\xED\xA0\x80", std::nullopt, ""},
    {"last surrogate", "\xED\xBF\xBF", std::nullopt, ""},
    {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, ""},
    {"lead byte F5", "\xF5\x80\x80\x80", std::nullopt, ""},
    {"lead byte FF", "\xFF", std::nullopt, ""},
    {"cut short", "\xE5\xA3", std::nullopt, ""},
    {"ASCII where a continuation belongs", "\xE5\x41\xB0", std::nullopt, ""},
    {"lead byte where a continuation belongs", "\xF0\x9F\xE5\xA3", std::nullopt, ""},
};

TEST(TakeUtf8Character, TakesWellFormedSequencesOnly) {
    for (const Utf8Case& c : utf8_cases) {
        SCOPED_TRACE(c.name);
        std::string_view text = c.bytes;
        const std::optional<char32_t> taken = take_utf8_character(text);
        EXPECT_EQ(taken, c.character);
        // Nothing is taken from a text that does not begin with a character.
        EXPECT_EQ(text, c.character ? c.rest : std::string_view(c.bytes));
    }
}

// An empty text is read nowhere: a view over no storage at all.
TEST(TakeUtf8Character, EmptyViewIsNotRead) {
    std::string_view nothing;
    EXPECT_EQ(take_utf8_character(nothing), std::nullopt);
}

TEST(Trimmed, TakesTheCharactersOffBothEndsOnly) {
    EXPECT_EQ(trimmed("\nfile not found %s\n", "\n"), "file not found %s");
    EXPECT_EQ(trimmed("\n\r\n a \n b\r\n", "\r\n"), " a \n b");
    EXPECT_EQ(trimmed("\n\n", "\n"), "");
    EXPECT_EQ(trimmed("", "\n"), "");
    EXPECT_EQ(trimmed("plain", "\n"), "plain");
}

}  // namespace
