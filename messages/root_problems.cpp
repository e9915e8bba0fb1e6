#include "messages/root_problems.h"

#include <array>
#include <string_view>

#include "platform/console.h"

namespace {

// What follows the root in its line, and what to do then.
constexpr const char* set_the_variable = "; set %s to the disc's folder, image or device";
// A variable whose letter is of the other case, which POSIX tells apart.
constexpr const char* misnamed_variable =
    "; %s is set, but the variable is %s, with the letter in upper case";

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

}  // namespace

const std::string_view root_problem_prefix = "drive ";

TextLine drive_problem_line(char letter, const std::string& root, RootProblem problem,
                            const std::string& variable, const std::string& detail,
                            const std::string& misnamed) {
    TextLine line;
    for (const ProblemText& text : problem_texts) {
        if (text.problem == problem) {
            compose(line, std::string(root_problem_prefix) + letter + ": %s ", {host_text(root)});
            compose(line, text.what, {host_text(detail)});
            if (misnamed.empty()) {
                compose(line, text.advice, {{variable, false}});
            } else {
                compose(line, misnamed_variable, {{misnamed, false}, {variable, false}});
            }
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
