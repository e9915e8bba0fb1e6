/*
 * Turns a reason why a drive letter's root cannot be used into the line that says so. An image
 * reader's problem first becomes a root problem in root_problem_of; text_of then gives that
 * problem a predicate and a piece of advice, and drive_problem_line sets both behind the prefix,
 * the letter and the root. A playlist needs one step more: playlist_entries_detail runs its
 * entries' problems together into one string, which serves as the detail of the playlist's own
 * problem. The functions share no changing state, so a new problem needs its wording in text_of
 * and, if an image can have it, its case in root_problem_of.
 */
#include "messages/root_problems.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace {

// What follows the root in its line, and what to do then.
constexpr const char* set_the_variable = "; set %s to the disc's folder, image or device";
// For files that wrap an image and have to be unpacked first: ZIP, 7z, RAR, gzip and xz. The CSO
// case has advice of its own, since it needs a conversion rather than an unpacking.
constexpr const char* unpack_it = "; unpack it, and set %s to the .cue, .chd or .iso inside";
// A variable whose letter is of the other case, which POSIX tells apart.
constexpr const char* misnamed_variable =
    "; %s is set, but the variable is %s, with the letter in upper case";

// Both texts are fragments of one sentence. The first is a predicate whose subject, the root or a
// playlist's entry, the caller has already written with a blank after it; the second brings its
// own "; " so that it can follow directly, or be left out.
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
        // Where the detail is a reason it comes last, after a colon, so that a reason of any
        // length still reads well.
        case RootProblem::open_failed:
            return {"cannot be opened: %s", set_the_variable};
        case RootProblem::read_failed:
            return {"cannot be read: %s", set_the_variable};
        // The advice has no %s here, because pointing the variable elsewhere would not help; the
        // caller passes the variable all the same. The empty drive below is alike.
        case RootProblem::out_of_memory:
            return {"cannot be opened: memory ran out while its image was opened",
                    "; close other programs, or allow vxtract more memory"};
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
        // The detail does double work: it is the folder that was found to hold the disc's folders,
        // and so the very value that the advice asks for.
        case RootProblem::disc_folders_below:
            return {"holds none of the disc's folders (VX00_PCM ... END_PCM), but %s does",
                    "; set %s to that folder"};
        // Kept apart from disc_folders_below because the remedy differs: the variable can name a
        // subfolder on the host, but not one inside an image.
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
        case RootProblem::cue_data_not_followed:
            return {
                "is a CUE sheet whose data file %s is a network or device name, which vxtract "
                "never follows from a sheet, and no file of its last name is beside the sheet",
                "; put the data file beside the sheet, or set %s to the image itself"};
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
        // The one text with two %s, the SHA-1 and then the folder searched. drive_problem_line has
        // a branch for it that splits the detail in two; changing the order here means changing it
        // there.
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
        case RootProblem::zip_archive:
            return {"is a ZIP archive", unpack_it};
        case RootProblem::seven_zip_archive:
            return {"is a 7z archive", unpack_it};
        case RootProblem::rar_archive:
            return {"is a RAR archive", unpack_it};
        case RootProblem::gzip_file:
            return {"is a file compressed with gzip", unpack_it};
        case RootProblem::xz_file:
            return {"is a file compressed with xz", unpack_it};
        case RootProblem::pbp_file:
            return {"is a PSP's EBOOT.PBP, not an image of a CD that vxtract reads",
                    "; set %s to an image of the game's CD itself"};
        case RootProblem::cso_file:
            return {"is a compressed ISO (CSO), which vxtract does not read",
                    "; decompress it to an ISO with a CSO tool, and set %s to that ISO"};
        // The detail is the list that playlist_entries_detail makes, one clause for each entry,
        // hence the colon before it.
        case RootProblem::playlist_without_disc:
            return {"is a playlist none of whose discs holds the disc's folders: %s",
                    set_the_variable};
        case RootProblem::images_in_folder:
            return {"holds none of the disc's folders (VX00_PCM ... END_PCM), but images: %s",
                    "; set %s to the image of the game's disc itself"};
        case RootProblem::playlist:
            return {"is a playlist", set_the_variable};
        // Worded for an entry within that list, where "itself" tells it from the playlist that
        // names it; the case above is for a playlist seen on its own.
        case RootProblem::nested_playlist:
            return {"is a playlist itself", set_the_variable};
        case RootProblem::ecm_damaged:
            return {
                "is a damaged ECM image: its records do not hold together up to their end "
                "marker, as an incomplete download or copy leaves it",
                set_the_variable};
        case RootProblem::chd_parent_chain_damaged:
            return {
                "is a child CHD whose chain of parents does not hold together: it loops, "
                "is deeper than 8, or a parent is damaged or of another medium",
                set_the_variable};
        // Separate from chd_unknown_codec because chdman takes different codecs for each medium:
        // cdlz, cdzl and cdfl are for CDs, while a DVD takes the general ones named here.
        case RootProblem::chd_unknown_dvd_codec:
            return {"is a CHD of a DVD compressed in a way that vxtract does not know",
                    "; chdman copy -c lzma,zlib,huff,flac makes one that it reads: set %s to that "
                    "file"};
    }
    // Reached only by a value that is no enumerator, which a cast can produce; the line then names
    // the root without a reason.
    return {"", ""};
}

}  // namespace

// The header's extern declaration is what gives this constant external linkage. A const at
// namespace scope is otherwise local to its source file, and other files that use it would not
// link.
const std::string_view root_problem_prefix = "drive ";

// Maps one to one, mostly by the same name. Problems that are found without opening an image, such
// as missing, unlistable or empty, have no counterpart and do not come out of here.
RootProblem root_problem_of(ImageProblem problem) {
    switch (problem) {
        case ImageProblem::none:
            return RootProblem::none;
        // The names part here: unreadable becomes unopenable, whose text takes no detail, while
        // read_failed below keeps its own problem because its text ends with the reason.
        case ImageProblem::unreadable:
            return RootProblem::unopenable;
        case ImageProblem::read_failed:
            return RootProblem::read_failed;
        case ImageProblem::not_a_disc:
            return RootProblem::not_a_disc;
        case ImageProblem::out_of_memory:
            return RootProblem::out_of_memory;
        case ImageProblem::no_volume:
            return RootProblem::no_volume;
        // What the image side calls a sheet is a CUE sheet in the messages, so the sheet_ names
        // turn into cue_ names from here on.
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
        case ImageProblem::sheet_data_not_followed:
            return RootProblem::cue_data_not_followed;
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
        case ImageProblem::zip_archive:
            return RootProblem::zip_archive;
        case ImageProblem::seven_zip_archive:
            return RootProblem::seven_zip_archive;
        case ImageProblem::rar_archive:
            return RootProblem::rar_archive;
        case ImageProblem::gzip_file:
            return RootProblem::gzip_file;
        case ImageProblem::xz_file:
            return RootProblem::xz_file;
        case ImageProblem::pbp_file:
            return RootProblem::pbp_file;
        case ImageProblem::cso_file:
            return RootProblem::cso_file;
        case ImageProblem::playlist:
            return RootProblem::playlist;
    }
    // For a value outside the enumeration; the line then says that the root is neither a folder,
    // an image nor a CUE sheet.
    return RootProblem::not_a_disc;
}

// Builds the line in three steps whose order is the sentence's: subject, predicate, advice. For
// letter q, root /discs/vx, the problem missing and the variable VXTRACT_DRIVE_Q it reads "drive
// q: /discs/vx does not exist; set VXTRACT_DRIVE_Q to the disc's folder, image or device".
TextLine drive_problem_line(char letter, const std::string& root, RootProblem problem,
                            const std::string& variable, const std::string& detail,
                            const std::string& misnamed) {
    TextLine line;
    const ProblemText text = text_of(problem);
    // The letter is joined into the pattern itself; the root goes in as a piece, so a percent sign
    // in a path is not taken for a mark.
    compose(line, std::string(root_problem_prefix) + letter + ": %s ", {host_text(root)});
    // One piece is made even when the detail is empty or the text has no place for it; which texts
    // use it is decided in text_of alone.
    std::vector<TextPiece> details{host_text(detail)};
    if (problem == RootProblem::chd_parent_missing) {
        // The SHA-1, then the folder.
        const std::size_t newline = std::min(detail.find('\n'), detail.size());
        details = {{detail.substr(0, newline), false},
                   host_text(detail.substr(std::min(newline + 1, detail.size())))};
    }
    compose(line, text.what, details);
    // A variable set under the wrong case explains the failure better than the general advice, so
    // it replaces the advice whatever the problem is. The name that was found comes first, then
    // the right one.
    if (misnamed.empty()) {
        compose(line, text.advice, {{variable, false}});
    } else {
        compose(line, misnamed_variable, {{misnamed, false}, {variable, false}});
    }
    return line;
}

// Shows the answer so that a control character cannot break or disturb the line and the user can
// still see what was typed.
TextLine not_a_letter_line(char answer) {
    // Plain char may be signed. Without the cast a byte such as 0xE9 would be negative and would
    // print with leading Fs instead of as \xE9.
    auto byte = static_cast<unsigned char>(answer);
    std::string shown;
    // These three are below 0x20 too, so they have to be tested before the range, or they would
    // come out as \x0A, \x0D and \x09.
    if (answer == '\n') {
        shown = "\\n";
    } else if (answer == '\r') {
        shown = "\\r";
    } else if (answer == '\t') {
        // The quote and the backslash are printable but escaped as well, to \x22 and \x5C: the one
        // would seem to end the quotation, the other to begin an escape.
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

// Gives for instance "a.cue does not exist; b.m3u is a playlist itself". No advice is added for an
// entry, as the line that takes this detail ends with its own. An empty list gives an empty
// string.
std::string playlist_entries_detail(const std::vector<PlaylistEntry>& entries) {
    std::string detail;
    for (const PlaylistEntry& entry : entries) {
        TextLine line;
        const ProblemText text = text_of(entry.problem);
        compose(line, "%s ", {{entry.shown, true}});
        compose(line, text.what, {{entry.detail, true}});
        // The separator depends on what is already there, so none stands before the first entry or
        // after the last.
        detail += (detail.empty() ? "" : "; ") + joined_text(line);
    }
    return detail;
}
