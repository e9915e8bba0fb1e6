// The dialogue's Shift_JIS bytes are those that iconv makes of its UTF-8
// texts, so that the texts can be read and changed in UTF-8.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "messages/dialogue_texts.h"
#include "tests/support.h"

namespace {

// The bytes as they are spelt in messages/dialogue_texts.h: each character
// that is not ASCII as escapes, one literal per line.
std::string escaped_literals(const std::string& utf8) {
    std::string spelt = "\"";
    bool after_escape = false;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string character = utf8.substr(at, length);
        at += length;
        if (length > 1) {
            for (const char byte : test::cp932(character)) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(byte));
                spelt += escape;
            }
            after_escape = true;
            continue;
        }
        if (after_escape && std::isxdigit(lead) != 0) {
            spelt += "\" \"";
        }
        after_escape = false;
        if (lead == '\n') {
            spelt += at == utf8.size() ? "\\n" : "\\n\"\n\"";
        } else {
            if (lead == '"' || lead == '\\') {
                spelt += '\\';
            }
            spelt += character;
        }
    }
    return spelt + "\"";
}

TEST(DialogueBytes, AreTheShiftJisOfTheirUtf8Texts) {
    for (const DialogueTextBytes& text : dialogue_texts) {
        const std::string utf8(text.utf8);
        EXPECT_EQ(std::string(text.shift_jis), test::cp932(utf8))
            << "the bytes for\n"
            << utf8 << "\nin messages/dialogue_texts.h are:\n"
            << escaped_literals(utf8);
    }
}

}  // namespace
