#include "messages/whole_disc.h"

#include <algorithm>

#include "platform/console.h"

namespace {

// Each %s takes the next piece, in order.
const char* pattern_of(WholeDiscText text) {
    switch (text) {
        case WholeDiscText::usage:
            return "usage: vxtract-whole-disc DRIVE-LETTER OUTPUT-FOLDER";
        case WholeDiscText::version:
            return "vxtract-whole-disc %s\n";
        case WholeDiscText::problem:
            return "vxtract-whole-disc: %s\n";
        case WholeDiscText::host_error:
            return "%s: %s";
        case WholeDiscText::unknown_option:
            return "unknown option %s; %s";
        case WholeDiscText::not_a_letter:
            return "the drive letter is one letter, such as q, not %s; %s";
        case WholeDiscText::vxtract_not_absolute:
            return "cannot make VXTRACT's %s absolute: %s";
        case WholeDiscText::vxtract_cannot_run:
            return "VXTRACT names %s, which cannot be run: %s";
        case WholeDiscText::vxtract_not_found:
            return "%s is neither beside this program%s nor on PATH; set VXTRACT to it";
        case WholeDiscText::vxtract_not_found_in:
            return " (in %s)";
        case WholeDiscText::drive_variable_empty:
            return "%s is set but empty; set it to the disc's folder, image or device";
        case WholeDiscText::drive_not_absolute:
            return "cannot make %s's %s absolute: %s";
        case WholeDiscText::output_not_absolute:
            return "cannot make %s absolute: %s";
        case WholeDiscText::output_not_writable:
            return "cannot write in the output folder %s: %s";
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
        case WholeDiscText::summary_normal:
            return "%s runs, %s WAVE files in %s; every run ended normally (%s).\n";
        case WholeDiscText::summary_with_messages:
            return "%s runs, %s WAVE files in %s; %s ended with a message, see the .log files "
                   "(%s).\n";
        case WholeDiscText::range_run_label:
            return "%s-%s";
        case WholeDiscText::bonus_run_label:
            return "%s %s";
        case WholeDiscText::range_log_name:
            return "%s.log";
        case WholeDiscText::bonus_log_name:
            return "%s-%s.log";
        case WholeDiscText::bar_drawn:
            return "\r%s\x1b[K";
        case WholeDiscText::bar_cleared:
            return "\r\x1b[K";
    }
    return "";
}

constexpr std::string_view help_pattern =
    "%s\n"
    "\n"
    "Extracts every sample of the game's disc into WAVE files in OUTPUT-FOLDER\n"
    "by running vxtract %s times: once for each of %s categories' whole range\n"
    "and once for each of the %s bonus voices, %s files in all.\n"
    "\n"
    "  DRIVE-LETTER   the letter that stands for the disc, such as q\n"
    "  OUTPUT-FOLDER  made with its parents when missing; may be relative\n"
    "\n"
    "Each run's dialogue and progress go to a log in OUTPUT-FOLDER, %s\n"
    "to %s (13-omake-1.log to 13-omake-%s.log for the bonus voices).\n"
    "WAVE files and logs of the same names are replaced. A run after an\n"
    "interruption does every file again.\n"
    "\n"
    "Variables:\n"
    "  VXTRACT            the vxtract to run; else the one beside this program,\n"
    "                     else the one on PATH. A vxtract from another build may\n"
    "                     disagree with the catalogue built into this program.\n"
    "  VXTRACT_DRIVE_<L>  what the letter L names: the disc's folder, an image or\n"
    "                     a device (see vxtract(1)); a relative path is taken from\n"
    "                     the folder this command runs in.\n"
    "\n"
    "On a terminal a progress bar shows the files written of %s. Ctrl-C ends the\n"
    "run in hand (vxtract removes the file it was writing) and then this program.\n"
    "\n"
    "Exit status: 0 every run ended normally; 1 a run ended with a message;\n"
    "2 the extraction could not start, or the drive cannot be used.\n"
    "\n"
    "  -h, --help     shows this text\n"
    "  --version      shows the version\n";

std::string filled(std::string_view pattern, std::initializer_list<std::string_view> pieces) {
    std::string text;
    const std::string_view* next = pieces.begin();
    for (;;) {
        const std::size_t mark = pattern.find("%s");
        text += pattern.substr(0, mark);
        if (mark == std::string_view::npos) {
            return text;
        }
        if (next != pieces.end()) {
            text += *next++;
        }
        pattern.remove_prefix(mark + 2);
    }
}

std::string padded(std::string_view text, std::size_t width, bool on_the_left) {
    const std::string blanks(text.size() < width ? width - text.size() : 0, ' ');
    return on_the_left ? blanks + std::string(text) : std::string(text) + blanks;
}

constexpr std::size_t label_width = 12;
constexpr std::size_t count_width = 4;
constexpr int bar_width = 30;

}  // namespace

std::string whole_disc_text(WholeDiscText text, std::initializer_list<std::string_view> pieces) {
    return filled(pattern_of(text), pieces);
}

std::string help_text(const HelpCounts& counts) {
    const std::string runs = std::to_string(counts.runs);
    const std::string ranges = std::to_string(counts.ranges);
    const std::string bonus = std::to_string(counts.bonus_voices);
    const std::string files = std::to_string(counts.files);
    return filled(help_pattern, {whole_disc_text(WholeDiscText::usage), runs, ranges, bonus, files,
                                 counts.first_log, counts.last_log, bonus, files});
}

std::string run_line(std::string_view label, std::int32_t files, std::string_view end) {
    return padded(label, label_width, false) + " " +
           padded(std::to_string(files), count_width, true) + " WAVE files  " + std::string(end) +
           "\n";
}

std::string hex_code(std::uint32_t code) {
    return format_text("%08lX", static_cast<unsigned long>(code));
}

std::string seconds_text(double seconds) {
    return format_text("%.1f s", seconds);
}

std::string progress_bar(std::int32_t files_done, std::int32_t total, std::string_view run,
                         std::string_view file, int columns) {
    std::int32_t done = std::clamp(files_done, 0, std::max(total, 1));
    int filled_marks = total > 0 ? static_cast<int>(std::int64_t{done} * bar_width / total) : 0;
    std::string counted = std::to_string(done) + "/" + std::to_string(total);
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled_marks), '#');
    line.append(static_cast<std::size_t>(bar_width - filled_marks), '.');
    line += "] ";
    line.append(std::to_string(total).size() * 2 + 1 - counted.size(), ' ');
    line += counted;
    line += "  ";
    line += run;
    if (!file.empty()) {
        line += "  ";
        line += file;
    }
    std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    if (line.size() > room) {
        line.resize(room);
    }
    return line;
}
