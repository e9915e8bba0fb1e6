// Every text the program writes, in one place: the dialogue, the messages that
// end a run, and the line that tells how to map a drive letter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

// The Japanese texts of the dialogue, as the Shift_JIS bytes written to the
// console. Each text is followed in memory by a null character, so that one with
// a %d can serve as a format pattern.
extern const std::string_view drive_prompt;
extern const std::string_view category_menu;
extern const std::string_view range_message;
extern const std::string_view count_message;
extern const std::string_view bonus_menu;

// What ends a run. Each has one message on standard output, with the disc path
// or the output name it concerns.
enum class Failure {
    not_found,    // a disc file cannot be opened
    read_error,   // a disc file cannot be read, or ends before its counted size
    too_large,    // a disc file of 2^31 bytes or more
    write_error,  // a WAVE file cannot be created or written
    memory,       // no storage for a name
};
// The message of a failure as standard output shows it, such as
// "\nfile write  errror oze_017.wav\n".
std::string failure_message(Failure failure, const std::string& name = {});
// Writes the message, then the line that explains it, when there is one, on
// standard error, and ends the run.
[[noreturn]] void fail(Failure failure, const std::string& name = {},
                       const TextLine& explanation = {});

// The lines that explain why a disc file failed, each pattern's %s filled in
// order by the pieces given: host paths and the system's reasons as host
// texts, names on the disc and numbers as the program's own.
enum class Explanation {
    write_failed,              // path, reason
    link_target_incomplete,    // output name; follows another explanation
    open_failed,               // path, reason
    read_failed,               // path, reason
    read_failed_in_image,      // disc name, image, sector, reason
    read_failed_in_data_file,  // disc name, sheet, data file, sector of that file, reason
    ended_early,               // path, bytes read, bytes counted
    ended_early_in_image,      // disc name, image, bytes read, bytes counted
    too_large,                 // path, size
    too_large_in_image,        // disc name, image, size
    too_large_unknown_size,    // path
    not_on_disc,               // disc name, root
    // A hunk of a CHD that cannot be used: disc name, CHD, hunk, frame.
    chd_hunk_unreadable,  // ... and the reason
    chd_hunk_past_end,
    chd_hunk_too_long,
    chd_hunk_undecodable,
    chd_hunk_bad_crc,
    chd_hunk_bad_reference,
};
TextLine explanation_line(Explanation explanation, const std::vector<TextPiece>& pieces);
inline TextPiece host_text(std::string text) {
    return {std::move(text), true};
}

// The progress of a sample on standard error: its line begins with this
// prefix and the WAVE file's name, and ends in sample_done once the file is
// whole, so that a program running vxtract can count the files written.
extern const std::string_view writing_file_prefix;
extern const std::string_view sample_done;

// Every line that says a drive letter's root cannot be used begins with this,
// so that a program running vxtract can tell such a run from one that ended
// on a disc file.
extern const std::string_view root_problem_prefix;

// Why a drive letter's root cannot be used at all.
enum class RootProblem {
    none,
    missing,                     // nothing is there
    unopenable,                  // it cannot be read
    open_failed,                 // it cannot be opened; the detail is the reason
    no_disc_in_drive,            // a CD drive without a disc
    unlistable,                  // a folder that cannot be listed; the detail is the reason
    empty,                       // an empty file
    not_a_disc,                  // a file that is neither a disc image nor a CUE sheet
    no_volume,                   // an image without an ISO 9660 volume
    no_disc_folders,             // a folder or image that holds none of the disc's folders
    disc_folders_below,          // a folder whose subfolder (the detail) holds them
    other_folders_in_image,      // an image whose root holds other names (the detail)
    cue_data_missing,            // the data file that a CUE sheet names is not there
    cue_no_data_track,           // a CUE sheet without a data track
    cue_data_no_volume,          // a CUE sheet's data track holds no ISO 9660 volume
    cue_data_not_a_file,         // a CUE sheet names a FIFO, a device or a folder
    cue_data_unreadable,         // the data file that a CUE sheet names cannot be opened
    descriptor_data_missing,     // a .ccd's or .mds's data file is not there
    descriptor_data_not_a_file,  // a .ccd's or .mds's data file is no regular file
    descriptor_data_unreadable,  // a .ccd's or .mds's data file cannot be opened
    descriptor_data_no_volume,   // a .ccd's or .mds's data file holds no ISO 9660 volume
    chd_old_version,             // a CHD of version 3 or 4
    chd_newer_version,           // a CHD of a version after 5
    chd_has_parent,              // a CHD of the differences from a parent
    chd_not_cd,                  // a CHD of a hard disk or another medium
    chd_unknown_codec,           // a CHD compressed in a way not known here
    chd_damaged,                 // a CHD whose header, track list or map is wrong
    chd_no_data_track,           // a CHD of a CD without a data track
};
// The line on standard error, after the not-found message, that names the root
// as the host sees it, what is wrong with it, and the variable that maps the
// letter. `detail` is a host text: the data file of a CUE sheet or descriptor,
// a reason, a folder, the names an image holds.
TextLine drive_problem_line(char letter, const std::string& root, RootProblem problem,
                            const std::string& variable, const std::string& detail = {});
// The line for a drive answer that is no letter, shown escaped.
TextLine not_a_letter_line(char answer);
