// Every text the program writes, in one place: the dialogue, the messages that
// end a run, and the line that tells how to map a drive letter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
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
// or the output name it concerns, but an interruption, which ends the run as
// it ends a program.
enum class Failure {
    not_found,    // a disc file cannot be opened
    read_error,   // a disc file cannot be read, or ends before its counted size
    too_large,    // a disc file of 2^31 bytes or more
    write_error,  // a WAVE file cannot be created or written
    memory,       // no storage for a name or a buffer
    interrupted,  // a signal, Ctrl-C or the console's closing
};
// The message of a failure as standard output shows it, such as
// "\nfile write  errror oze_017.wav\n"; empty for an interruption.
std::string failure_message(Failure failure, const std::string& name = {});
// The message as it stands, for the memory failure, which has no storage
// left for formatting.
std::string_view unformatted_message(Failure failure);

// A failure on its way up to the entry point, which writes its message and
// explanation and ends the run.
struct RunFailure {
    Failure failure;
    std::string name;      // the disc path or output name of the message
    TextLine explanation;  // the line on standard error; empty for none
};

// A value, or the failure that came in its place.
template <typename Value>
class OrFailure {
  public:
    OrFailure(Value value) : outcome_(std::move(value)) {}
    OrFailure(RunFailure failure) : outcome_(std::move(failure)) {}
    bool failed() const { return std::holds_alternative<RunFailure>(outcome_); }
    Value& value() { return std::get<Value>(outcome_); }
    RunFailure& failure() { return std::get<RunFailure>(outcome_); }

  private:
    std::variant<Value, RunFailure> outcome_;
};

// The lines that explain why a disc file failed, each pattern's %s filled in
// order by the pieces given: host paths and the system's reasons as host
// texts, names on the disc and numbers as the program's own. Those of a file
// on a disc image are in messages/image_faults.h.
enum class Explanation {
    write_failed,            // path, reason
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
// The line's pieces as one text, for a line that becomes a piece of another.
std::string joined_text(const TextLine& line);
inline TextPiece host_text(std::string text) {
    return {std::move(text), true};
}

// The progress of a sample on standard error, in the order written: its
// heading, a dot for each step of the size probe but the last, the size line,
// the line of its WAVE file, a dot for each step of the copy, and the end of
// that line once the file is whole.
std::string sample_heading(std::int32_t number, const std::string& disc_path);
std::string sample_size_line(std::int32_t byte_count);
std::string writing_file_line(const std::string& output_name);
extern const std::string_view progress_dot;
extern const std::string_view sample_done_line;
// The WAVE file's line begins with this prefix and the file's name, and ends
// in sample_done once the file is whole, so that a program running vxtract
// can count the files written.
extern const std::string_view writing_file_prefix;
extern const std::string_view sample_done;
