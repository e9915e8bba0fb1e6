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
// The prompts of the answers: after the menus, and the two ends of a range.
extern const std::string_view answer_prompt;
extern const std::string_view first_number_prompt;
extern const std::string_view last_number_prompt;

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
// texts, names on the disc and numbers as the program's own. Those of a file
// on a disc image are in messages/image_faults.h.
enum class Explanation {
    write_failed,            // path, reason
    link_target_incomplete,  // output name; follows another explanation
    open_failed,             // path, reason
    read_failed,             // path, reason
    ended_early,             // path, bytes read, bytes counted
    too_large,               // path, size
    too_large_unknown_size,  // path
    not_on_disc,             // disc name, root
};
TextLine explanation_line(Explanation explanation, const std::vector<TextPiece>& pieces);
// Appends the pattern's own text between the pieces, each %s taking the next
// piece.
void compose(TextLine& line, std::string_view pattern, const std::vector<TextPiece>& pieces);
inline TextPiece host_text(std::string text) {
    return {std::move(text), true};
}

// The progress of a sample on standard error: its line begins with this
// prefix and the WAVE file's name, and ends in sample_done once the file is
// whole, so that a program running vxtract can count the files written.
extern const std::string_view writing_file_prefix;
extern const std::string_view sample_done;
