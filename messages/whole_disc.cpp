/*
 * Holds the wording of the whole-disc command and lays out its lines. A caller names a text and
 * gives its pieces in order; whole_disc_text looks up the pattern and fills the pieces in, and
 * help_text fills the long help the same way. Several patterns are fragments without a newline,
 * meant to be pieces of other patterns, so a full line may take several calls from the inside out.
 * The run line and the progress bar are computed instead, from fixed column widths and the
 * terminal's width. Everything is returned as a string and nothing is printed here.
 */
#include "messages/whole_disc.h"

#include <algorithm>

#include "platform/console.h"

namespace {

// Each %s takes the next piece, in order.
const char* pattern_of(WholeDiscText text) {
    switch (text) {
        // Has no newline because it is used inside other texts: help_text makes it the first line
        // of the help, and unknown_option has a place for it after its semicolon.
        case WholeDiscText::usage:
            return "usage: vxtract-whole-disc SOURCE [OUTPUT-FOLDER]";
        case WholeDiscText::version:
            return "vxtract-whole-disc %s\n";
        // This one brings the program's name and the newline; the complaints below have neither,
        // so that they can be its piece.
        case WholeDiscText::problem:
            return "vxtract-whole-disc: %s\n";
        case WholeDiscText::host_error:
            return "%s: %s";
        case WholeDiscText::unknown_option:
            return "unknown option %s; %s";
        case WholeDiscText::source_missing:
            return "%s does not exist; SOURCE is a drive letter such as q, or the disc's "
                   "folder, an image, a sheet, a playlist or a device";
        case WholeDiscText::vxtract_not_absolute:
            return "cannot make VXTRACT's %s absolute: %s";
        case WholeDiscText::vxtract_cannot_run:
            return "VXTRACT names %s, which cannot be run: %s";
        // The second %s touches the word before it. It takes either an empty piece or the text
        // below, whose leading blank makes "beside this program (in /opt) nor on PATH".
        case WholeDiscText::vxtract_not_found:
            return "%s is neither beside this program%s nor on PATH; set VXTRACT to it";
        case WholeDiscText::vxtract_not_found_in:
            return " (in %s)";
        case WholeDiscText::drive_variable_empty:
            return "%s is set but empty; set it to the disc's folder, image or device";
        case WholeDiscText::drive_not_absolute:
            return "cannot make %s's %s absolute: %s";
        case WholeDiscText::not_absolute:
            return "cannot make %s absolute: %s";
        case WholeDiscText::output_not_writable:
            return "cannot write in the output folder %s: %s";
        case WholeDiscText::folder_too_long:
            return "the output folder %s is too long for vxtract to run in: %s";
        case WholeDiscText::output_chosen:
            return "WAVE files go to %s\n";
        case WholeDiscText::default_output_name:
            return "%s-voices";
        case WholeDiscText::logs_folder:
            return "logs";
        case WholeDiscText::press_enter:
            return "Press Enter to close this window.\n";
        case WholeDiscText::run_not_started_log:
            return "cannot write %s";
        case WholeDiscText::run_not_started:
            return "cannot start %s: %s";
        case WholeDiscText::stopped_before:
            return "stopped before %s; %s of %s runs, %s.\n";
        case WholeDiscText::totals:
            return "%s WAVE files in %s (%s)";
        case WholeDiscText::normal_end:
            return "normal end";
        case WholeDiscText::interrupted:
            return "interrupted";
        // Takes one of the three texts below as its piece. For an exception these nest as "
        // (killed by exception 0xC0000005)", with the digits from hex_code; the 0x is in the
        // pattern, so the piece must not bring another.
        case WholeDiscText::killed:
            return " (killed by %s)";
        case WholeDiscText::killed_by_signal:
            return "signal %s (%s)";
        case WholeDiscText::killed_by_bare_signal:
            return "signal %s";
        case WholeDiscText::killed_by_exception:
            return "exception 0x%s";
        case WholeDiscText::ended_with_status:
            return " (status %s)";
        case WholeDiscText::no_output:
            return "no output";
        case WholeDiscText::explanation:
            return "                 %s\n";
        case WholeDiscText::log_not_writable:
            return "cannot write the log %s";
        case WholeDiscText::interrupted_during:
            return "interrupted during %s; %s of %s runs complete, %s.\n";
        case WholeDiscText::interrupted_after:
            return "interrupted after %s; %s of %s runs complete, %s.\n";
        case WholeDiscText::drive_unusable:
            return "stopped: drive %s cannot be used, so no run can read it.\n";
        case WholeDiscText::stopped_disk_full:
            return "stopped after %s: the output folder's disk is full, so the runs after it "
                   "would fail too; %s of %s runs, %s.\n";
        case WholeDiscText::stopped_write_error:
            return "stopped after %s: vxtract could not write a WAVE file, so the runs after it "
                   "would fail too; %s of %s runs, %s.\n";
        // The fourth %s, right after the folder, is for left_from_earlier or an empty piece. The
        // empty piece must still be passed: pieces are matched by position, so leaving it out
        // would move the time into its place and leave the parentheses empty.
        case WholeDiscText::summary_normal:
            return "%s runs, %s WAVE files in %s%s; every run ended normally (%s).\n";
        // The piece after the semicolon may be one clause or two joined by and_, as in "2 runs
        // ended with a message and 1 sample not written".
        case WholeDiscText::summary_with_messages:
            return "%s runs, %s WAVE files in %s%s; %s, see the logs (%s).\n";
        case WholeDiscText::left_from_earlier:
            return " (and %s left from an earlier run)";
        case WholeDiscText::ended_with_message:
            return "%s ended with a message";
        case WholeDiscText::one_not_written:
            return "1 sample not written";
        case WholeDiscText::many_not_written:
            return "%s samples not written";
        case WholeDiscText::and_:
            return "%s and %s";
        case WholeDiscText::not_written_line:
            return "not written: %s  %s\n";
        case WholeDiscText::page_not_written:
            return "the page and the playlists are not written: cannot write %s\n";
        case WholeDiscText::no_index_option:
            return "--no-index";
        case WholeDiscText::range_run_label:
            return "%s-%s";
        case WholeDiscText::bonus_run_label:
            return "%s %s";
        case WholeDiscText::range_log_name:
            return "%s.log";
        case WholeDiscText::bonus_log_name:
            return "%s-%s.log";
        // The carriage return goes back to the first column and the escape sequence erases from
        // the end of the new bar to the end of the line; without it a shorter bar would leave the
        // tail of a longer one standing.
        case WholeDiscText::bar_drawn:
            return "\r%s\x1b[K";
        case WholeDiscText::bar_cleared:
            return "\r\x1b[K";
        // For output that takes no escape sequences. Nothing is erased here, so blanks that are to
        // cover an older, longer bar have to be in the piece.
        case WholeDiscText::bar_drawn_plainly:
            return "\r%s";
        // Clearing is overwriting here: the piece has to be blanks as wide as the bar, and the
        // second carriage return puts the cursor back at the start for what follows.
        case WholeDiscText::bar_cleared_plainly:
            return "\r%s\r";
        case WholeDiscText::check_usage:
            return "usage: vxtract-whole-disc --check SOURCE";
        case WholeDiscText::check_progress:
            return "checking %s of %s sectors";
        case WholeDiscText::check_folder:
            return "%s is a folder: it has no sectors to check; name the image of the disc";
        case WholeDiscText::check_read:
            return "%s: %s of %s sectors read, %s of them mended by their parity\n";
        // The pieces are the sector's number, its place from check_sector_at, one of the
        // predicates from check_damaged to check_unreadable, and what the sector holds.
        case WholeDiscText::check_bad_sector:
            return "  sector %s %s %s; %s\n";
        case WholeDiscText::check_sector_at:
            return "(sector %s of the file, at %s%s)";
        case WholeDiscText::check_damaged:
            return "is damaged: its EDC fails, and its P and Q parity cannot mend it";
        case WholeDiscText::check_not_dumped:
            return "was not read when the disc was dumped";
        case WholeDiscText::check_not_a_sector:
            return "holds no CD data sector";
        case WholeDiscText::check_unreadable:
            return "cannot be read: %s";
        case WholeDiscText::check_holds:
            return "it holds %s";
        case WholeDiscText::check_holds_none:
            return "it holds no sample";
        case WholeDiscText::check_lacking:
            return "the image lacks the last %s sectors of its volume, as an incomplete download "
                   "or copy leaves it\n";
        case WholeDiscText::check_whole_holds:
            return "the %s matches what it holds\n";
        case WholeDiscText::check_whole_fails:
            return "the %s does not match what it holds: something is damaged that no "
                   "sector's own check sees, and reads wrongly without being named\n";
        case WholeDiscText::check_whole_unread:
            return "the %s cannot be checked: the file cannot be read to its end\n";
        case WholeDiscText::check_whole_good:
            return "every sector of the disc reads; it is whole\n";
        case WholeDiscText::check_not_whole:
            return "the disc is not whole: rip it again, or read it in a drive\n";
        case WholeDiscText::check_interrupted:
            return "interrupted; %s of %s sectors checked\n";
    }
    // Only a value that is no enumerator gets here; it gives an empty text whatever its pieces
    // are.
    return "";
}

// Where the manual is: a text file in the zip on Windows, a page of man(1)
// elsewhere.
#ifdef _WIN32
constexpr std::string_view manual = "vxtract.txt beside this program";
#else
constexpr std::string_view manual = "vxtract(1)";
#endif

// The marks are filled strictly in order, so moving a sentence that holds a %s means moving its
// piece in help_text too. There are ten, and the bonus voices and the files are each passed twice,
// because a mark cannot refer back to an earlier piece.
constexpr std::string_view help_pattern =
    "%s\n"
    "\n"
    "Extracts every sample of the game's disc into WAVE files in OUTPUT-FOLDER\n"
    "by running vxtract %s times: once for each of %s categories' whole range\n"
    "and once for each of the %s bonus voices, %s files in all.\n"
    "\n"
    "  SOURCE         a drive letter such as q, read as vxtract reads it; or\n"
    "                 the disc's folder, an image, a sheet, a playlist or a\n"
    "                 device, which the runs read as drive q\n"
    "  OUTPUT-FOLDER  made with its parents when missing; may be relative.\n"
    "                 Left out after a path: a folder beside SOURCE named after\n"
    "                 it (an image's name without its extension), else one of\n"
    "                 that name in the current folder. Dropping an image onto\n"
    "                 the program on Windows does the same.\n"
    "\n"
    "Each run's dialogue and progress go to a log in OUTPUT-FOLDER's logs\n"
    "folder, %s to %s (13-omake-1.log to 13-omake-%s.log\n"
    "for the bonus voices). A sample that cannot be read costs that file\n"
    "only: the run goes on at the next one, and the summary names it.\n"
    "WAVE files and logs of the same names are replaced; WAVE files there\n"
    "that this command did not write are counted as left from an earlier run.\n"
    "A run after an interruption does every file again.\n"
    "\n"
    "After the runs, index.html in OUTPUT-FOLDER shows every category and\n"
    "sample of the disc in the menu's order, each with its waveform and a\n"
    "player, and finds them by category, word or number; a sample not written\n"
    "is shown with its reason. Beside it are a playlist (.m3u8) of each\n"
    "category, 00-tavira.m3u8 to 14-aisatu.m3u8, and whole-disc.m3u8. Both\n"
    "are made again on every run from the WAVE files the folder then holds.\n"
    "\n"
    "Variables:\n"
    "  VXTRACT            the vxtract to run; else the one beside this program,\n"
    "                     else the one on PATH. A vxtract from another build may\n"
    "                     disagree with the catalogue built into this program.\n"
    "  VXTRACT_DRIVE_<L>  what the letter L names: the disc's folder, an image or\n"
    "                     a device (see %s); a relative path is taken from\n"
    "                     the folder this command runs in.\n"
    "\n"
    "On a terminal a progress bar shows the files written of %s. Ctrl-C ends the\n"
    "run in hand (vxtract removes the file it was writing) and then this program.\n"
    "\n"
    "Exit status: 0 every run ended normally; 1 a run ended with a message, a\n"
    "sample was not written or the page could not be written; 2 the extraction\n"
    "could not start, or the drive cannot be used.\n"
    "\n"
    "  --check SOURCE reads every sector of SOURCE's image once, as a drive\n"
    "                 would, mending what its parity can, and tells what it\n"
    "                 could not read and which samples that costs; it extracts\n"
    "                 nothing. Status 0 the image is whole, 1 it is not, 2 it\n"
    "                 cannot be checked.\n"
    "  --no-index     writes neither the page nor the playlists\n"
    "  -h, --help     shows this text\n"
    "  --version      shows the version\n";

// Replaces each %s with the next piece. This is not printf: %s is the one mark it knows, and
// pieces are appended without being searched, so a path that contains %s stays as it is. With
// "%s-%s" and the pieces 03 and 07, the first round adds 03, the second "-" and 07, and the third
// finds no mark and returns "03-07".
std::string filled(std::string_view pattern, std::initializer_list<std::string_view> pieces) {
    std::string text;
    const std::string_view* next = pieces.begin();
    for (;;) {
        const std::size_t mark = pattern.find("%s");
        // When no mark is left, mark is npos and substr gives the whole rest, so the tail is added
        // before the return below.
        text += pattern.substr(0, mark);
        if (mark == std::string_view::npos) {
            return text;
        }
        // A mark without a piece vanishes from the text, and pieces beyond the last mark are
        // ignored; neither is reported.
        if (next != pieces.end()) {
            text += *next++;
        }
        pattern.remove_prefix(mark + 2);
    }
}

// Blanks on the left align a number to the right: "7" at width 4 becomes three blanks and 7. A
// text already as wide or wider is returned whole, never cut, and the comparison keeps the
// unsigned difference from wrapping. Width is counted in bytes.
std::string padded(std::string_view text, std::size_t width, bool on_the_left) {
    const std::string blanks(text.size() < width ? width - text.size() : 0, ' ');
    return on_the_left ? blanks + std::string(text) : std::string(text) + blanks;
}

constexpr std::size_t label_width = 12;
constexpr std::size_t count_width = 4;
// The most marks a bar has; a wide terminal does not make it longer.
constexpr std::size_t bar_width = 30;
// The marks that still show the share done, before the run's label goes.
constexpr std::size_t fewest_marks = 10;

}  // namespace

std::string whole_disc_text(WholeDiscText text, std::initializer_list<std::string_view> pieces) {
    return filled(pattern_of(text), pieces);
}

// Each count is turned into text first because filled takes strings only. The named strings also
// keep the views passed below valid.
std::string help_text(const HelpCounts& counts) {
    const std::string runs = std::to_string(counts.runs);
    const std::string ranges = std::to_string(counts.ranges);
    const std::string bonus = std::to_string(counts.bonus_voices);
    const std::string files = std::to_string(counts.files);
    // The usage text is a temporary, which lives until the end of this full expression; filled has
    // copied it into its result by then.
    return filled(help_pattern, {whole_disc_text(WholeDiscText::usage), runs, ranges, bonus, files,
                                 counts.first_log, counts.last_log, bonus, manual, files});
}

// The label is padded to 12 and the count to 4, so that the lines of successive runs stand in
// columns. A longer label or a count above 9999 pushes the rest of its line to the right instead
// of being cut.
std::string run_line(std::string_view label, std::int32_t files, std::string_view end) {
    return padded(label, label_width, false) + " " +
           padded(std::to_string(files), count_width, true) + " WAVE files  " + std::string(end) +
           "\n";
}

// Always eight digits, with leading zeros: 5 gives 00000005. The cast is there because %lX wants
// an unsigned long, which std::uint32_t need not be.
std::string hex_code(std::uint32_t code) {
    return format_text("%08lX", static_cast<unsigned long>(code));
}

// One decimal and no minutes: 75.26 gives "75.3 s".
std::string seconds_text(double seconds) {
    return format_text("%.1f s", seconds);
}

// With 500 of 2000 files, run 03, no file and 80 columns, the count is " 500/2000", the frame 12
// wide and the label 4; with 30 marks that is 46, which fits in 79. Of the marks 500 * 30 / 2000 =
// 7 are filled. Widths are bytes, which equal columns for ASCII labels.
std::string progress_bar(std::int32_t files_done, std::int32_t total, std::string_view run,
                         std::string_view file, int columns) {
    // The upper limit is at least 1 because std::clamp needs its limits in order, even for a total
    // of 0 or less. Keeping done within the total also keeps the two subtractions further down
    // from wrapping.
    const std::int32_t done = std::clamp(files_done, 0, std::max(total, 1));
    std::string counted = std::to_string(done) + "/" + std::to_string(total);
    // Pads the count to the width it has at the end, twice the total's digits and the slash, so
    // that what follows it does not shift as the number grows.
    counted.insert(0, std::to_string(total).size() * 2 + 1 - counted.size(), ' ');
    // The last column stays free, since many terminals wrap once it is written and a carriage
    // return would then no longer reach the bar's start. A width of 1 or less, or an unknown one
    // given as 0, leaves no room.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    // What gives way to a narrow terminal: the file, then the marks down to a
    // few, then the run, then the marks; never the count.
    std::string after = "  " + std::string(run);
    if (!file.empty()) {
        after += "  " + std::string(file);
    }
    const std::size_t frame = 3 + counted.size();  // "[", "] " and the count
    std::size_t marks = bar_width;
    // First step: the file goes, by cutting the label back to its two blanks and the run. Without
    // a file this changes nothing, and the same test follows again with the shorter label.
    if (frame + marks + after.size() > room) {
        after.resize(2 + run.size());
    }
    if (frame + marks + after.size() > room) {
        // Second step: the marks shrink to what is left. At 40 columns, with the same count and
        // the run 03-07, 39 - 12 - 7 leaves 20 marks, enough to keep the run.
        const std::size_t left = room > frame + after.size() ? room - frame - after.size() : 0;
        if (left >= fewest_marks) {
            marks = left;
        } else {
            // Third step: below ten marks the run goes, and its room returns to the marks. At 26
            // columns 25 - 12 - 7 would leave 6, so the run is dropped and the bar gets 13.
            after.clear();
            marks = room > frame ? std::min<std::size_t>(room - frame, bar_width) : 0;
        }
    }
    // No room for even one mark: the count stands alone, without its padding, and is returned even
    // if it is wider than the room. It always contains a digit, so the search finds something.
    if (marks == 0) {
        return counted.substr(counted.find_first_not_of(' '));
    }
    // Multiplied before dividing, or the share would be 0 until the end, and in 64 bits, since 30
    // times a large count can exceed 32. Rounding down keeps the last mark empty until every file
    // is done: 499 of 500 fills 29 of 30. A total of 0 is not divided by.
    const std::size_t filled_marks =
        total > 0 ? static_cast<std::size_t>(std::int64_t{done} * static_cast<std::int64_t>(marks) /
                                             total)
                  : 0;
    std::string line = "[";
    line.append(filled_marks, '#');
    line.append(marks - filled_marks, '.');
    line += "] ";
    line += counted;
    line += after;
    return line;
}
