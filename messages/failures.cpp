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

struct ProblemText {
    RootProblem problem;
    const char* what;  // %s is the detail
};

constexpr std::array<ProblemText, 9> problem_texts{{
    {RootProblem::none, ""},
    {RootProblem::missing, "does not exist"},
    {RootProblem::unopenable, "cannot be read"},
    {RootProblem::empty, "is an empty file"},
    {RootProblem::not_a_disc, "is neither a folder, a disc image nor a CUE sheet"},
    {RootProblem::no_volume, "is an image without an ISO 9660 volume"},
    {RootProblem::cue_data_missing, "is a CUE sheet whose data file %s does not exist"},
    {RootProblem::cue_no_data_track, "is a CUE sheet without a data track"},
    {RootProblem::cue_data_no_volume,
     "is a CUE sheet whose data track %s holds no ISO 9660 volume"},
}};

}  // namespace

const std::string_view root_problem_prefix = "drive ";

void fail(Failure failure, const std::string& name, const std::string& explanation) {
    for (const FailureText& text : failure_texts) {
        if (text.failure == failure) {
            // The memory message is written as it stands: no storage is left
            // for formatting.
            std::string_view pattern = text.pattern;
            if (pattern.find('%') == std::string_view::npos) {
                write_out(pattern);
            } else {
                write_out(format_text(text.pattern, name.c_str()));
            }
        }
    }
    if (!explanation.empty()) {
        write_err(explanation);
    }
    end_run();
}

std::string drive_problem_line(char letter, const std::string& root, RootProblem problem,
                               const std::string& variable, const std::string& detail) {
    for (const ProblemText& text : problem_texts) {
        if (text.problem == problem) {
            std::string what = format_text(text.what, detail.c_str());
            return format_text("%.*s%c: %s %s; set %s to the disc's folder, image or device\n",
                               static_cast<int>(root_problem_prefix.size()),
                               root_problem_prefix.data(), letter, root.c_str(), what.c_str(),
                               variable.c_str());
        }
    }
    return {};
}
