/*
 * Turns failure and explanation codes into the words shown to the user. Each code selects a
 * constant pattern: a Failure's is formatted into one string, while an Explanation's is composed
 * into a line of pieces, which keeps text from the host apart from the program's own. The
 * explanation lines for disc images are built with the same compose.
 */
#include <string_view>

#include "messages/messages.h"
#include "platform/console.h"

namespace {

// %s is the name. "errror", with two blanks before it, is the message the
// tool has always had.
const char* pattern_of(Failure failure) {
    switch (failure) {
        case Failure::not_found:
            return "\nfile not found %s\n";
        case Failure::read_error:
            return "\nfile read error %s\n";
        case Failure::too_large:
            return "\nfile too large %s\n";
        case Failure::write_error:
            return "\nfile write  errror %s\n";
        case Failure::memory:
            // Holds no %s, so unformatted_message can hand it out with nothing filled in.
            return "error in cinput\n";
        case Failure::interrupted:
            return "";
    }
    return "";
}

// Each %s is a piece.
const char* pattern_of(Explanation explanation) {
    switch (explanation) {
        case Explanation::write_failed:
            return "cannot write %s: %s";
        case Explanation::open_failed:
            return "cannot open %s: %s";
        case Explanation::read_failed:
            return "cannot read %s: %s";
        case Explanation::ended_early:
            return "%s ended after %s of %s bytes";
        case Explanation::too_large:
            return "%s holds %s bytes; a sample may hold at most 2147483647";
        case Explanation::too_large_unknown_size:
            // Takes the path alone: with no size to report, the pattern itself names the first
            // size over the limit.
            return "%s holds 2147483648 bytes or more; a sample may hold at most 2147483647";
        case Explanation::not_on_disc:
            return "%s is not in %s";
    }
    return "";
}

}  // namespace

const std::string_view answer_prompt = "? ";
const std::string_view first_number_prompt = "from? ";
const std::string_view last_number_prompt = "to? ";

std::string failure_message(Failure failure, const std::string& name) {
    return format_text(pattern_of(failure), name.c_str());
}

std::string_view unformatted_message(Failure failure) {
    return pattern_of(failure);
}

TextLine explanation_line(Explanation explanation, const std::vector<TextPiece>& pieces) {
    TextLine line;
    compose(line, pattern_of(explanation), pieces);
    return line;
}

// The host mark of each piece is lost here; a caller that makes the result a piece again has to
// mark it anew.
std::string joined_text(const TextLine& line) {
    std::string text;
    for (const TextPiece& piece : line) {
        text += piece.text;
    }
    return text;
}

// A pattern of n marks adds n + 1 texts of its own, empty ones included: "cannot open %s: %s"
// gives "cannot open ", the path, ": ", the reason and "". Only the pattern is searched, so a %s
// inside a piece stays as it is.
void compose(TextLine& line, std::string_view pattern, const std::vector<TextPiece>& pieces) {
    std::size_t next = 0;
    for (;;) {
        std::size_t mark = pattern.find("%s");
        line.push_back({std::string(pattern.substr(0, mark)), false});
        if (mark == std::string_view::npos) {
            return;
        }
        // A mark with no piece left is dropped, and surplus pieces are ignored; hunk_pieces relies
        // on the latter.
        if (next < pieces.size()) {
            line.push_back(pieces[next++]);
        }
        pattern.remove_prefix(mark + 2);
    }
}
