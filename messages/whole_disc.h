// Every text of vxtract-whole-disc: its command line, the problems that stop
// it before or between the runs, each run's line, the summary and the bar.
// Its texts are the host's: paths as the host gives them, and vxtract's own
// Shift_JIS words converted before they come here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

enum class WholeDiscText {
    usage,
    version,         // the version
    problem,         // the problem: a line on standard error
    host_error,      // path, the system's reason
    unknown_option,  // the option, the usage
    source_missing,  // the source as given
    // Finding vxtract.
    vxtract_not_absolute,  // VXTRACT's value, the host error
    vxtract_cannot_run,    // the path, the reason
    vxtract_not_found,     // vxtract's file name, where this program is (or nothing)
    vxtract_not_found_in,  // this program's folder
    drive_variable_empty,  // the variable
    drive_not_absolute,    // the variable, its value, the host error
    not_absolute,          // the source or output folder as given, the host error
    output_not_writable,   // the output folder, the reason or the host error
    folder_too_long,       // the output folder, the system's reason
    output_chosen,         // the output folder chosen for a source's path
    default_output_name,   // the source's name, when it has no extension to leave out
    logs_folder,
    press_enter,
    // Before or after a run.
    run_not_started_log,  // the host error of the log
    run_not_started,      // vxtract, the reason
    stopped_before,       // the run, runs done, all runs, the totals
    totals,               // WAVE files, the output folder, the time
    normal_end,
    interrupted,
    killed,                 // what killed it
    killed_by_signal,       // the number, the system's name
    killed_by_bare_signal,  // the number, when the system names none
    killed_by_exception,    // the exception's code, as hex_code gives it
    ended_with_status,      // the status
    no_output,
    explanation,            // a line below a run's line
    log_not_writable,       // the host error
    interrupted_during,     // the run, runs complete, all runs, the totals
    interrupted_after,      // the same
    drive_unusable,         // the drive letter
    stopped_disk_full,      // the run, runs done, all runs, the totals
    stopped_write_error,    // the same
    summary_normal,         // runs, WAVE files, the output folder, what was left, the time
    summary_with_messages,  // runs, WAVE files, the output folder, what was left, what, the time
    left_from_earlier,      // how many
    ended_with_message,     // how many runs
    one_not_written,
    many_not_written,  // how many samples
    and_,              // what came before, what comes after
    not_written_line,  // the WAVE file, the message
    page_not_written,  // the host error of the page or a playlist
    no_index_option,
    // A run's label and log name.
    range_run_label,  // the category's number in two digits, its word
    bonus_run_label,  // the category's label, the bonus voice's number
    range_log_name,   // the run's label
    bonus_log_name,   // the category's label, the bonus voice's number
    // Drawing the bar in place on a terminal.
    bar_drawn,  // the bar
    bar_cleared,
    // The same on a console that takes no control sequences.
    bar_drawn_plainly,    // the bar, blanks to the end of the line
    bar_cleared_plainly,  // blanks over the whole line
    // A check of the whole disc's sectors.
    check_usage,
    check_progress,      // sectors done, all sectors
    check_folder,        // the root: a folder has no sectors
    check_read,          // the root, sectors read of all, mended
    check_bad_sector,    // the sector of the track, of the file (at time), why, the samples
    check_sector_at,     // the file's sector, its time in the file, the data file or nothing
    check_damaged,       // why: the EDC and parity
    check_not_dumped,    // why: a dumper's mark
    check_not_a_sector,  // why: no sector lies there
    check_unreadable,    // why: the system's reason
    check_holds,         // the samples whose bytes the sector holds
    check_holds_none,    // a sector of no sample
    check_lacking,       // sectors the image lacks of its volume
    check_whole_holds,   // what checked itself: it holds
    check_whole_fails,   // what: its stored EDC does not match its data
    check_whole_unread,  // what: it cannot be read to its end
    check_whole_good,    // the summary of an image whose every sector was read
    check_not_whole,     // the summary of one that could not be read wholly
    check_interrupted,
};

// The text with each %s of its pattern filled by the next piece.
std::string whole_disc_text(WholeDiscText text,
                            std::initializer_list<std::string_view> pieces = {});

// What the help option shows, with the counts of the catalogue.
struct HelpCounts {
    std::size_t runs;
    std::int32_t ranges;
    std::int32_t bonus_voices;
    std::int32_t files;
    std::string first_log;
    std::string last_log;
};
std::string help_text(const HelpCounts& counts);

// A run's line: its label, the WAVE files it wrote, how it ended.
std::string run_line(std::string_view label, std::int32_t files, std::string_view end);

// A Windows exception's code in eight hexadecimal digits.
std::string hex_code(std::uint32_t code);

// Seconds with one decimal, such as "12.3 s".
std::string seconds_text(double seconds);

// The bar over the whole disc, as one line of a terminal, such as
// "[#######.............]  812/1619  05-oze  oze_017.wav", made to fit in
// `columns` less one, so that the terminal never wraps it: the file, fewer
// marks, the run and the marks give way, the count never.
std::string progress_bar(std::int32_t files_done, std::int32_t total, std::string_view run,
                         std::string_view file, int columns);
