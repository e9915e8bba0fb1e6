#include <array>
#include <string_view>

#include "messages/messages.h"
#include "platform/console.h"

namespace {

struct FailureText {
    Failure failure;
    const char* pattern;  // %s is the name
};

// "errror", with two blanks before it, is the message the tool has always had.
constexpr std::array<FailureText, 5> failure_texts{{
    {Failure::not_found, "\nfile not found %s\n"},
    {Failure::read_error, "\nfile read error %s\n"},
    {Failure::too_large, "\nfile too large %s\n"},
    {Failure::write_error, "\nfile write  errror %s\n"},
    {Failure::memory, "error in cinput\n"},
}};

struct ExplanationText {
    Explanation explanation;
    const char* pattern;  // each %s is a piece
};

constexpr std::array<ExplanationText, 8> explanation_texts{{
    {Explanation::write_failed, "cannot write %s: %s"},
    {Explanation::link_target_incomplete,
     "; %s is a link, and the file it links to is left incomplete"},
    {Explanation::open_failed, "cannot open %s: %s"},
    {Explanation::read_failed, "cannot read %s: %s"},
    {Explanation::ended_early, "%s ended after %s of %s bytes"},
    {Explanation::too_large, "%s holds %s bytes; a sample may hold at most 2147483647"},
    {Explanation::too_large_unknown_size,
     "%s holds 2147483648 bytes or more; a sample may hold at most 2147483647"},
    {Explanation::not_on_disc, "%s is not in %s"},
}};

const char* pattern_of(Failure failure) {
    for (const FailureText& text : failure_texts) {
        if (text.failure == failure) {
            return text.pattern;
        }
    }
    return "";
}

}  // namespace

const std::string_view answer_prompt = "? ";
const std::string_view first_number_prompt = "from? ";
const std::string_view last_number_prompt = "to? ";

const std::string_view writing_file_prefix = "writing file ";
const std::string_view sample_done = "done.";

std::string failure_message(Failure failure, const std::string& name) {
    return format_text(pattern_of(failure), name.c_str());
}

void fail(Failure failure, const std::string& name, const TextLine& explanation) {
    if (failure == Failure::memory) {
        // Written as it stands: no storage is left for formatting.
        write_out(pattern_of(failure));
    } else {
        write_out(failure_message(failure, name));
    }
    if (!explanation.empty()) {
        write_err_line(explanation);
    }
    end_run();
}

TextLine explanation_line(Explanation explanation, const std::vector<TextPiece>& pieces) {
    TextLine line;
    for (const ExplanationText& text : explanation_texts) {
        if (text.explanation == explanation) {
            compose(line, text.pattern, pieces);
        }
    }
    return line;
}

void compose(TextLine& line, std::string_view pattern, const std::vector<TextPiece>& pieces) {
    std::size_t next = 0;
    for (;;) {
        std::size_t mark = pattern.find("%s");
        line.push_back({std::string(pattern.substr(0, mark)), false});
        if (mark == std::string_view::npos) {
            return;
        }
        if (next < pieces.size()) {
            line.push_back(pieces[next++]);
        }
        pattern.remove_prefix(mark + 2);
    }
}
