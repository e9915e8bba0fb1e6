#include "messages/root_problems.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace {

// What follows the root in its line, and what to do then.
constexpr const char* set_the_variable = "; set %s to the disc's folder, image or device";

struct ProblemText {
    const char* what;    // %s is the detail
    const char* advice;  // %s is the variable
};

// Complete by construction: a problem left out of the switch fails the build.
ProblemText text_of(RootProblem problem) {
    switch (problem) {
        case RootProblem::none:
            return {"", ""};
        case RootProblem::missing:
            return {"does not exist", set_the_variable};
        case RootProblem::unopenable:
            return {"cannot be read", set_the_variable};
        case RootProblem::open_failed:
            return {"cannot be opened: %s", set_the_variable};
        case RootProblem::no_disc_in_drive:
            return {"holds no disc", "; put the game's CD in the drive"};
        case RootProblem::unlistable:
            return {"cannot be listed: %s", set_the_variable};
        case RootProblem::empty:
            return {"is an empty file", set_the_variable};
        case RootProblem::not_a_disc:
            return {"is neither a folder, a disc image nor a CUE sheet", set_the_variable};
        case RootProblem::no_volume:
            return {"is an image without an ISO 9660 volume", set_the_variable};
        case RootProblem::no_disc_folders:
            return {"holds none of the disc's folders (VX00_PCM ... END_PCM)", set_the_variable};
        case RootProblem::disc_folders_below:
            return {"holds none of the disc's folders (VX00_PCM ... END_PCM), but %s does",
                    "; set %s to that folder"};
        case RootProblem::other_folders_in_image:
            return {
                "holds none of the disc's folders (VX00_PCM ... END_PCM) at its root, only %s",
                "; an image is read from its root: set %s to an image of the game's disc itself"};
        case RootProblem::cue_data_missing:
            return {"is a CUE sheet whose data file %s does not exist", set_the_variable};
        case RootProblem::cue_no_data_track:
            return {"is a CUE sheet without a data track", set_the_variable};
        case RootProblem::cue_data_no_volume:
            return {"is a CUE sheet whose data track %s holds no ISO 9660 volume",
                    set_the_variable};
        case RootProblem::cue_data_not_a_file:
            return {"is a CUE sheet whose data file %s is not a regular file", set_the_variable};
        case RootProblem::cue_data_unreadable:
            return {"is a CUE sheet whose data file %s cannot be read", set_the_variable};
        case RootProblem::descriptor_data_missing:
            return {"is an image descriptor whose data file %s does not exist", set_the_variable};
        case RootProblem::descriptor_data_not_a_file:
            return {"is an image descriptor whose data file %s is not a regular file",
                    set_the_variable};
        case RootProblem::descriptor_data_unreadable:
            return {"is an image descriptor whose data file %s cannot be read", set_the_variable};
        case RootProblem::descriptor_data_no_volume:
            return {"is an image descriptor whose data file %s holds no ISO 9660 volume",
                    set_the_variable};
        case RootProblem::chd_old_version:
            return {"is a CHD of an older version (3 or 4)",
                    "; make a version 5 file of it with chdman copy, and set %s to that file"};
        case RootProblem::chd_newer_version:
            return {"is a CHD of a version after 5, which vxtract does not read", set_the_variable};
        case RootProblem::chd_parent_missing:
            return {"needs its parent CHD, of SHA-1 %s, which none of the CHD files in %s is",
                    "; put the parent CHD in that folder, or set %s to the disc's folder, image "
                    "or device"};
        case RootProblem::chd_not_cd:
            return {"is a CHD of something other than a CD", set_the_variable};
        case RootProblem::chd_unknown_codec:
            return {"is a CHD compressed in a way that vxtract does not know",
                    "; chdman copy -c cdlz,cdzl,cdfl makes one that it reads: set %s to that file"};
        case RootProblem::chd_damaged:
            return {"is a damaged CHD: its header, track list or map does not hold together",
                    set_the_variable};
        case RootProblem::chd_no_data_track:
            return {"is a CHD of a CD without a data track", set_the_variable};
        case RootProblem::chd_parent_chain_damaged:
            return {
                "is a child CHD whose chain of parents does not hold together: it loops, "
                "is deeper than 8, or a parent is damaged or of another medium",
                set_the_variable};
        case RootProblem::chd_unknown_dvd_codec:
            return {"is a CHD of a DVD compressed in a way that vxtract does not know",
                    "; chdman copy -c lzma,zlib,huff,flac makes one that it reads: set %s to that "
                    "file"};
        case RootProblem::ecm_damaged:
            return {
                "is a damaged ECM image: its records do not hold together up to their end "
                "marker",
                "; download or copy it again, and set %s to that file"};
    }
    return {"", ""};
}

}  // namespace

const std::string_view root_problem_prefix = "drive ";

RootProblem root_problem_of(ImageProblem problem) {
    switch (problem) {
        case ImageProblem::none:
            return RootProblem::none;
        case ImageProblem::unreadable:
            return RootProblem::unopenable;
        case ImageProblem::not_a_disc:
            return RootProblem::not_a_disc;
        case ImageProblem::no_volume:
            return RootProblem::no_volume;
        case ImageProblem::sheet_data_missing:
            return RootProblem::cue_data_missing;
        case ImageProblem::sheet_data_not_a_file:
            return RootProblem::cue_data_not_a_file;
        case ImageProblem::sheet_data_unreadable:
            return RootProblem::cue_data_unreadable;
        case ImageProblem::sheet_data_no_volume:
            return RootProblem::cue_data_no_volume;
        case ImageProblem::sheet_no_data_track:
            return RootProblem::cue_no_data_track;
        case ImageProblem::descriptor_data_missing:
            return RootProblem::descriptor_data_missing;
        case ImageProblem::descriptor_data_not_a_file:
            return RootProblem::descriptor_data_not_a_file;
        case ImageProblem::descriptor_data_unreadable:
            return RootProblem::descriptor_data_unreadable;
        case ImageProblem::descriptor_data_no_volume:
            return RootProblem::descriptor_data_no_volume;
        case ImageProblem::chd_old_version:
            return RootProblem::chd_old_version;
        case ImageProblem::chd_newer_version:
            return RootProblem::chd_newer_version;
        case ImageProblem::chd_parent_missing:
            return RootProblem::chd_parent_missing;
        case ImageProblem::chd_not_cd:
            return RootProblem::chd_not_cd;
        case ImageProblem::chd_unknown_codec:
            return RootProblem::chd_unknown_codec;
        case ImageProblem::chd_damaged:
            return RootProblem::chd_damaged;
        case ImageProblem::chd_no_data_track:
            return RootProblem::chd_no_data_track;
        case ImageProblem::chd_parent_chain_damaged:
            return RootProblem::chd_parent_chain_damaged;
        case ImageProblem::chd_unknown_dvd_codec:
            return RootProblem::chd_unknown_dvd_codec;
        case ImageProblem::ecm_damaged:
            return RootProblem::ecm_damaged;
    }
    return RootProblem::not_a_disc;
}

TextLine drive_problem_line(char letter, const std::string& root, RootProblem problem,
                            const std::string& variable, const std::string& detail) {
    TextLine line;
    const ProblemText text = text_of(problem);
    compose(line, std::string(root_problem_prefix) + letter + ": %s ", {host_text(root)});
    std::vector<TextPiece> details{host_text(detail)};
    if (problem == RootProblem::chd_parent_missing) {
        // The SHA-1, then the folder.
        const std::size_t newline = std::min(detail.find('\n'), detail.size());
        details = {{detail.substr(0, newline), false},
                   host_text(detail.substr(std::min(newline + 1, detail.size())))};
    }
    compose(line, text.what, details);
    compose(line, text.advice, {{variable, false}});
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
