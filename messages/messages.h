// Every text the program writes, in one place: the dialogue, the messages that
// end a run, and the line that tells how to map a drive letter.
#pragma once

#include <string>
#include <string_view>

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
// An explanation, when there is one, follows on standard error.
[[noreturn]] void fail(Failure failure, const std::string& name = {},
                       const std::string& explanation = {});

// Every line that says a drive letter's root cannot be used begins with this,
// so that a program running vxtract can tell such a run from one that ended
// on a disc file.
extern const std::string_view root_problem_prefix;

// Why a drive letter's root cannot be used at all.
enum class RootProblem {
    none,
    missing,                     // nothing is there
    unopenable,                  // it cannot be opened or read
    empty,                       // an empty file
    not_a_disc,                  // a file that is neither a disc image nor a CUE sheet
    no_volume,                   // an image without an ISO 9660 volume
    cue_data_missing,            // the data file that a CUE sheet names is not there
    cue_no_data_track,           // a CUE sheet without a data track
    cue_data_no_volume,          // a CUE sheet's data track holds no ISO 9660 volume
    cue_data_not_a_file,         // a CUE sheet names a FIFO, a device or a folder
    cue_data_unreadable,         // the data file that a CUE sheet names cannot be opened
    descriptor_data_missing,     // a .ccd's or .mds's data file is not there
    descriptor_data_not_a_file,  // a .ccd's or .mds's data file is no regular file
    descriptor_data_unreadable,  // a .ccd's or .mds's data file cannot be opened
    descriptor_data_no_volume,   // a .ccd's or .mds's data file holds no ISO 9660 volume
};
// The line on standard error, after the not-found message, that names the root
// as the host sees it, what is wrong with it, and the variable that maps the
// letter. `detail` is the data file of a CUE sheet or descriptor.
std::string drive_problem_line(char letter, const std::string& root, RootProblem problem,
                               const std::string& variable, const std::string& detail = {});
