// The runs of vxtract that extract the whole disc, and what one run's output
// tells: the files it wrote, the one in hand, and how it ended.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// One run: a category's whole range, or one bonus voice.
struct DiscRun {
    std::string label;     // as the run's line shows it, such as "05-oze" or "13-omake 9"
    std::string log_name;  // such as "05-oze.log" or "13-omake-9.log"
    std::string answers;   // the dialogue's answers, one a line
    std::int32_t files;    // the WAVE files it writes
    char drive_letter;
    std::int32_t category;
    // The sample numbers it writes: a range, or the one bonus voice.
    std::int32_t first;
    std::int32_t last;
};

// 14 ranges and the 9 bonus voices, in the catalogue's order.
std::vector<DiscRun> disc_runs(char drive_letter);

// The answers of the rest of a range from `first` to its last sample, for the
// run that goes on past a sample that could not be written.
std::string answers_from(const DiscRun& run, std::int32_t first);

// What has come through the pipe of one run so far. Only the last lines are
// kept, each cut to a bounded length, however much the run writes.
struct RunOutput {
    std::deque<std::string> last_lines;  // complete lines, without their line ends
    std::string line;                    // the line being written
    std::int32_t files_written = 0;
    std::string current_file;          // the WAVE file named by the last "writing file"
    std::vector<std::string> written;  // the WAVE files whose "writing file" line ended done
};
// Takes the next bytes; "\r\n" ends a line as "\n" does.
void take_output(RunOutput& output, std::string_view bytes);

struct RunEnd {
    bool normal = false;         // the last file written and nothing after it
    std::string message;         // vxtract's message, its own bytes
    std::string explanation;     // the line after the message, when there is one
    bool write_error = false;    // the message says a WAVE file could not be written
    bool root_unusable = false;  // the explanation says the drive's root cannot be used
    // The message is of one disc file (not found, a read error, too large),
    // so that the samples after it may still be read.
    bool one_disc_file = false;
};
RunEnd run_end(const RunOutput& output);
