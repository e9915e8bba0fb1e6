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

constexpr std::array<ProblemText, 15> problem_texts{{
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
    {RootProblem::cue_data_not_a_file, "is a CUE sheet whose data file %s is not a regular file"},
    {RootProblem::cue_data_unreadable, "is a CUE sheet whose data file %s cannot be read"},
    {RootProblem::descriptor_data_missing,
     "is an image descriptor whose data file %s does not exist"},
    {RootProblem::descriptor_data_not_a_file,
     "is an image descriptor whose data file %s is not a regular file"},
    {RootProblem::descriptor_data_unreadable,
     "is an image descriptor whose data file %s cannot be read"},
    {RootProblem::descriptor_data_no_volume,
     "is an image descriptor whose data file %s holds no ISO 9660 volume"},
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

const std::string_view root_problem_prefix = "drive ";

std::string failure_message(Failure failure, const std::string& name) {
    return format_text(pattern_of(failure), name.c_str());
}

void fail(Failure failure, const std::string& name, const std::string& explanation) {
    if (failure == Failure::memory) {
        // Written as it stands: no storage is left for formatting.
        write_out(pattern_of(failure));
    } else {
        write_out(failure_message(failure, name));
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
