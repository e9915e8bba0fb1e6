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

constexpr std::array<ExplanationText, 18> explanation_texts{{
    {Explanation::write_failed, "cannot write %s: %s"},
    {Explanation::link_target_incomplete,
     "; %s is a link, and the file it links to is left incomplete"},
    {Explanation::open_failed, "cannot open %s: %s"},
    {Explanation::read_failed, "cannot read %s: %s"},
    {Explanation::read_failed_in_image, "cannot read %s in %s (sector %s): %s"},
    {Explanation::read_failed_in_data_file,
     "cannot read %s in %s (%s, sector %s of that file): %s"},
    {Explanation::ended_early, "%s ended after %s of %s bytes"},
    {Explanation::ended_early_in_image, "%s in %s ended after %s of %s bytes"},
    {Explanation::too_large, "%s holds %s bytes; a sample may hold at most 2147483647"},
    {Explanation::too_large_in_image,
     "%s in %s holds %s bytes; a sample may hold at most 2147483647"},
    {Explanation::too_large_unknown_size,
     "%s holds 2147483648 bytes or more; a sample may hold at most 2147483647"},
    {Explanation::not_on_disc, "%s is not in %s"},
    {Explanation::chd_hunk_unreadable,
     "cannot read %s in %s: hunk %s (frame %s) cannot be read: %s"},
    {Explanation::chd_hunk_past_end,
     "cannot read %s in %s: hunk %s (frame %s) lies past the end of the file"},
    {Explanation::chd_hunk_too_long,
     "cannot read %s in %s: hunk %s (frame %s) is longer than a hunk"},
    {Explanation::chd_hunk_undecodable,
     "cannot read %s in %s: hunk %s (frame %s) is damaged: its data does not decode to a hunk"},
    {Explanation::chd_hunk_bad_crc,
     "cannot read %s in %s: hunk %s (frame %s) is damaged: it does not match its CRC"},
    {Explanation::chd_hunk_bad_reference,
     "cannot read %s in %s: hunk %s (frame %s) copies a hunk that does not come before it"},
}};

// What follows the root in its line, and what to do then.
constexpr const char* set_the_variable = "; set %s to the disc's folder, image or device";

struct ProblemText {
    RootProblem problem;
    const char* what;    // %s is the detail
    const char* advice;  // %s is the variable
};

constexpr std::array<ProblemText, 28> problem_texts{{
    {RootProblem::none, "", ""},
    {RootProblem::missing, "does not exist", set_the_variable},
    {RootProblem::unopenable, "cannot be read", set_the_variable},
    {RootProblem::open_failed, "cannot be opened: %s", set_the_variable},
    {RootProblem::no_disc_in_drive, "holds no disc", "; put the game's CD in the drive"},
    {RootProblem::unlistable, "cannot be listed: %s", set_the_variable},
    {RootProblem::empty, "is an empty file", set_the_variable},
    {RootProblem::not_a_disc, "is neither a folder, a disc image nor a CUE sheet",
     set_the_variable},
    {RootProblem::no_volume, "is an image without an ISO 9660 volume", set_the_variable},
    {RootProblem::no_disc_folders, "holds none of the disc's folders (VX00_PCM ... END_PCM)",
     set_the_variable},
    {RootProblem::disc_folders_below,
     "holds none of the disc's folders (VX00_PCM ... END_PCM), but %s does",
     "; set %s to that folder"},
    {RootProblem::other_folders_in_image,
     "holds none of the disc's folders (VX00_PCM ... END_PCM) at its root, only %s",
     "; an image is read from its root: set %s to an image of the game's disc itself"},
    {RootProblem::cue_data_missing, "is a CUE sheet whose data file %s does not exist",
     set_the_variable},
    {RootProblem::cue_no_data_track, "is a CUE sheet without a data track", set_the_variable},
    {RootProblem::cue_data_no_volume, "is a CUE sheet whose data track %s holds no ISO 9660 volume",
     set_the_variable},
    {RootProblem::cue_data_not_a_file, "is a CUE sheet whose data file %s is not a regular file",
     set_the_variable},
    {RootProblem::cue_data_unreadable, "is a CUE sheet whose data file %s cannot be read",
     set_the_variable},
    {RootProblem::descriptor_data_missing,
     "is an image descriptor whose data file %s does not exist", set_the_variable},
    {RootProblem::descriptor_data_not_a_file,
     "is an image descriptor whose data file %s is not a regular file", set_the_variable},
    {RootProblem::descriptor_data_unreadable,
     "is an image descriptor whose data file %s cannot be read", set_the_variable},
    {RootProblem::descriptor_data_no_volume,
     "is an image descriptor whose data file %s holds no ISO 9660 volume", set_the_variable},
    {RootProblem::chd_old_version, "is a CHD of an older version (3 or 4)",
     "; make a version 5 file of it with chdman copy, and set %s to that file"},
    {RootProblem::chd_newer_version, "is a CHD of a version after 5, which vxtract does not read",
     set_the_variable},
    {RootProblem::chd_has_parent, "holds only its differences from a parent CHD",
     "; merge the two with chdman copy and its -ip option, and set %s to the merged file"},
    {RootProblem::chd_not_cd, "is a CHD of something other than a CD", set_the_variable},
    {RootProblem::chd_unknown_codec, "is a CHD compressed in a way that vxtract does not know",
     "; chdman copy makes one that it reads: set %s to that file"},
    {RootProblem::chd_damaged,
     "is a damaged CHD: its header, track list or map does not hold together", set_the_variable},
    {RootProblem::chd_no_data_track, "is a CHD of a CD without a data track", set_the_variable},
}};

const char* pattern_of(Failure failure) {
    for (const FailureText& text : failure_texts) {
        if (text.failure == failure) {
            return text.pattern;
        }
    }
    return "";
}

// The pattern's own text between the pieces, each %s taking the next piece.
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

}  // namespace

const std::string_view writing_file_prefix = "writing file ";
const std::string_view sample_done = "done.";

const std::string_view root_problem_prefix = "drive ";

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

TextLine drive_problem_line(char letter, const std::string& root, RootProblem problem,
                            const std::string& variable, const std::string& detail) {
    TextLine line;
    for (const ProblemText& text : problem_texts) {
        if (text.problem == problem) {
            compose(line, std::string(root_problem_prefix) + letter + ": %s ", {host_text(root)});
            compose(line, text.what, {host_text(detail)});
            compose(line, text.advice, {{variable, false}});
        }
    }
    return line;
}

TextLine not_a_letter_line(char answer) {
    auto byte = static_cast<unsigned char>(answer);
    std::string shown;
    if (answer == '\n') {
        shown = "\\n";
    } else if (answer == '\r') {
        shown = "\\r";
    } else if (answer == '\t') {
        shown = "\\t";
    } else if (byte < 0x20 || byte >= 0x7F || answer == '"' || answer == '\\') {
        shown = format_text("\\x%02X", byte);
    } else {
        shown = answer;
    }
    TextLine line;
    compose(line,
            "%s\"%s\" is not a drive letter; answer with the letter whose VXTRACT_DRIVE_<L> "
            "names the disc, such as q for VXTRACT_DRIVE_Q",
            {{std::string(root_problem_prefix), false}, {shown, false}});
    return line;
}
