// vxtract-whole-disc: extracts every sample of the game's disc by running
// vxtract once per category and once per bonus voice, each run's output kept
// in a log of its own, and tells how each run ended.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "disc/disc.h"
#include "platform/files.h"
#include "platform/host_paths.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "whole_disc/progress.h"
#include "whole_disc/runs.h"

namespace {

constexpr std::string_view usage = "usage: vxtract-whole-disc DRIVE-LETTER OUTPUT-FOLDER";

// The counts come from the catalogue, as the runs do.
std::string help_text() {
    std::vector<DiscRun> runs = disc_runs('q');
    std::int32_t files = 0;
    for (const DiscRun& run : runs) {
        files += run.files;
    }
    std::string run_count = std::to_string(runs.size());
    std::string ranges = std::to_string(category_count - 1);
    std::string bonus = std::to_string(bonus_answers);
    std::string all = std::to_string(files);
    return std::string(usage) +
           "\n"
           "\n"
           "Extracts every sample of the game's disc into WAVE files in OUTPUT-FOLDER\n"
           "by running vxtract " +
           run_count + " times: once for each of " + ranges +
           " categories' whole range\n"
           "and once for each of the " +
           bonus + " bonus voices, " + all +
           " files in all.\n"
           "\n"
           "  DRIVE-LETTER   the letter that stands for the disc, such as q\n"
           "  OUTPUT-FOLDER  made with its parents when missing; may be relative\n"
           "\n"
           "Each run's dialogue and progress go to a log in OUTPUT-FOLDER, " +
           runs.front().log_name + "\nto " + runs.back().log_name +
           " (13-omake-1.log to 13-omake-" + bonus +
           ".log for the bonus voices).\n"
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
           "On a terminal a progress bar shows the files written of " +
           all +
           ". Ctrl-C ends the\n"
           "run in hand (vxtract removes the file it was writing) and then this program.\n"
           "\n"
           "Exit status: 0 every run ended normally; 1 a run ended with a message;\n"
           "2 the extraction could not start, or the drive cannot be used.\n"
           "\n"
           "  -h, --help     shows this text\n"
           "  --version      shows the version\n";
}

// How often the bar is drawn again at most.
constexpr auto redraw_interval = std::chrono::milliseconds(200);

void say_error(const std::string& text) {
    show_error("vxtract-whole-disc: " + text + "\n");
}

std::string reason_of(const HostError& error) {
    return error.path + ": " + error.reason;
}

struct Setup {
    std::string vxtract;
    std::string output;
    std::vector<DiscRun> runs;
};

// The vxtract to run: VXTRACT's, else the one beside this program, else the
// one on PATH.
std::optional<std::string> find_vxtract(std::string& problem) {
    std::string file_name = program_file_name("vxtract");
    if (std::optional<std::string> chosen = host_variable("VXTRACT"); chosen && !chosen->empty()) {
        HostError error;
        std::optional<std::string> path = absolute_path(*chosen, error);
        if (!path) {
            problem = "cannot make VXTRACT's " + *chosen + " absolute: " + reason_of(error);
            return std::nullopt;
        }
        if (std::optional<std::string> why = program_problem(*path)) {
            problem = "VXTRACT names " + *path + ", which cannot be run: " + *why;
            return std::nullopt;
        }
        return path;
    }
    std::string here = own_folder();
    if (!here.empty()) {
        std::string beside = path_below(here, file_name);
        if (!program_problem(beside)) {
            return beside;
        }
    }
    if (std::optional<std::string> found = find_on_path(file_name)) {
        return found;
    }
    problem = file_name + " is neither beside this program" +
              (here.empty() ? "" : " (in " + here + ")") + " nor on PATH; set VXTRACT to it";
    return std::nullopt;
}

// Everything that is checked or made before the first run. On a failure it
// has said why and left nothing made.
std::optional<Setup> prepare(char letter, const std::string& output_argument) {
    Setup setup;
    std::string problem;
    std::optional<std::string> vxtract = find_vxtract(problem);
    if (!vxtract) {
        say_error(problem);
        return std::nullopt;
    }
    setup.vxtract = *vxtract;

    // The runs happen in the output folder, where a relative path would name
    // something else.
    std::string variable = drive_variable(letter);
    if (std::optional<std::string> root = host_variable(variable)) {
        if (root->empty()) {
            say_error(variable + " is set but empty; set it to the disc's folder, image or device");
            return std::nullopt;
        }
        HostError error;
        std::optional<std::string> absolute = absolute_path(*root, error);
        if (!absolute) {
            say_error("cannot make " + variable + "'s " + *root + " absolute: " + reason_of(error));
            return std::nullopt;
        }
        set_environment_value(variable, *absolute);
    }

    HostError error;
    std::optional<std::string> output = absolute_path(output_argument, error);
    if (!output) {
        say_error("cannot make " + output_argument + " absolute: " + reason_of(error));
        return std::nullopt;
    }
    setup.output = *output;
    std::vector<std::string> made;
    std::optional<HostError> failure = make_folders(setup.output, made);
    if (!failure) {
        failure = prove_writable(setup.output);
    }
    if (failure) {
        for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
            remove_folder(*folder);
        }
        say_error("cannot write in the output folder " + setup.output + ": " +
                  (failure->path == setup.output ? failure->reason : reason_of(*failure)));
        return std::nullopt;
    }
    setup.runs = disc_runs(letter);
    return setup;
}

// The bar, drawn again in place on a terminal.
struct Bar {
    bool shown_at_all = false;
    int columns = 80;
    std::int32_t total = 0;
    std::chrono::steady_clock::time_point drawn_at{};
    bool on_screen = false;
};

void draw_bar(Bar& bar, std::int32_t files_done, std::string_view run, std::string_view file,
              bool at_once) {
    auto now = std::chrono::steady_clock::now();
    if (!bar.shown_at_all || (!at_once && bar.on_screen && now - bar.drawn_at < redraw_interval)) {
        return;
    }
    bar.drawn_at = now;
    bar.on_screen = true;
    std::string line = "\r";
    line += progress_bar(files_done, bar.total, run, file, bar.columns);
    line += "\x1b[K";
    show(line);
}

void clear_bar(Bar& bar) {
    if (bar.on_screen) {
        show("\r\x1b[K");
        bar.on_screen = false;
    }
}

struct RunResult {
    RunEnd end;
    std::int32_t files = 0;
    std::optional<ChildEnd> child;  // none when it could not start
    std::string start_problem;
    std::optional<HostError> log_error;
};

RunResult run_once(const Setup& setup, const DiscRun& run, Bar& bar, std::int32_t files_before) {
    RunResult result;
    std::string log_path = path_below(setup.output, run.log_name);
    HostError log_error;
    OutputFile* log = create_output_file(log_path, log_error);
    if (log == nullptr) {
        result.log_error = log_error;
        if (log_error.disk_full) {
            return result;
        }
    }
    ChildProcess* child = start_child(setup.vxtract, setup.output, result.start_problem);
    if (child == nullptr) {
        if (log != nullptr) {
            close_output_file(log);
        }
        return result;
    }
    send_input(child, run.answers);
    RunOutput output;
    draw_bar(bar, files_before, run.label, "", true);
    char buffer[65536];
    while (std::size_t got = read_output(child, buffer, sizeof buffer)) {
        std::string_view bytes(buffer, got);
        // What the run says is kept here, not read back from the log, so that
        // a disk that fills up cannot hide how it ended.
        if (log != nullptr && !result.log_error) {
            result.log_error = write_output_file(log, bytes);
        }
        take_output(output, bytes);
        draw_bar(bar, files_before + output.files_written, run.label, output.current_file, false);
    }
    result.child = wait_child(child);
    if (log != nullptr) {
        std::optional<HostError> closing = close_output_file(log);
        if (!result.log_error) {
            result.log_error = closing;
        }
    }
    result.end = run_end(output);
    result.files = output.files_written;
    return result;
}

// How the run's line tells its end; true when it ended normally.
bool describe_end(const RunResult& result, std::string& end) {
    const ChildEnd& child = *result.child;
    if (child.interrupted) {
        end = "interrupted";
        return false;
    }
    end = result.end.normal ? "normal end" : host_text_from_shift_jis(result.end.message);
    if (!child.status) {
        end += " (killed by " + child.killed_by + ")";
        return false;
    }
    // vxtract ends every run with status 1.
    if (*child.status != 1) {
        end += " (status " + std::to_string(*child.status) + ")";
        return false;
    }
    return result.end.normal;
}

std::string padded(std::string text, std::size_t width, bool on_the_left) {
    std::string blanks(text.size() < width ? width - text.size() : 0, ' ');
    return on_the_left ? blanks + text : text + blanks;
}

std::string seconds_since(std::chrono::steady_clock::time_point start) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

int extract(const Setup& setup) {
    Bar bar;
    bar.shown_at_all = output_is_terminal();
    bar.columns = terminal_columns();
    for (const DiscRun& run : setup.runs) {
        bar.total += run.files;
    }
    const std::string indent(17, ' ');
    auto start = std::chrono::steady_clock::now();
    std::int32_t files = 0;
    int runs_done = 0;
    int not_normal = 0;
    catch_interrupt();
    for (const DiscRun& run : setup.runs) {
        RunResult result = run_once(setup, run, bar, files);
        clear_bar(bar);
        std::string totals = std::to_string(files + result.files) + " WAVE files in " +
                             setup.output + " (" + seconds_since(start) + ")";
        if (!result.child) {
            if (result.log_error) {
                say_error("cannot write " + reason_of(*result.log_error));
            } else {
                say_error("cannot start " + setup.vxtract + ": " + result.start_problem);
            }
            show("stopped before " + run.label + "; " + std::to_string(runs_done) + " of " +
                 std::to_string(setup.runs.size()) + " runs, " + totals + ".\n");
            return result.log_error ? 1 : 2;
        }
        files += result.files;
        ++runs_done;
        std::string end;
        bool normal = describe_end(result, end);
        show(padded(run.label, 12, false) + " " + padded(std::to_string(result.files), 4, true) +
             " WAVE files  " + end + "\n");
        if (!result.end.explanation.empty() && !result.child->interrupted) {
            show(indent + result.end.explanation + "\n");
        }
        if (result.log_error) {
            show(indent + "cannot write the log " + reason_of(*result.log_error) + "\n");
            normal = false;
        }
        not_normal += normal ? 0 : 1;
        if (interrupt_caught() || result.child->interrupted) {
            // The run may have come to its end before Ctrl-C reached it.
            bool cut_short = result.child->interrupted;
            int complete = runs_done - (cut_short ? 1 : 0);
            show(std::string("interrupted ") + (cut_short ? "during " : "after ") + run.label +
                 "; " + std::to_string(complete) + " of " + std::to_string(setup.runs.size()) +
                 " runs complete, " + totals + ".\n");
            end_as_interrupted();
        }
        // Every run meets the same root.
        if (runs_done == 1 && result.end.root_unusable && result.files == 0) {
            show("stopped: drive " + run.answers.substr(0, 1) +
                 " cannot be used, so no run can read it.\n");
            return 2;
        }
        bool disk_full = result.log_error && result.log_error->disk_full;
        if (result.end.write_error || disk_full) {
            show(std::string("stopped after ") + run.label + ": " +
                 (disk_full ? "the output folder's disk is full"
                            : "vxtract could not write a WAVE file") +
                 ", so the runs after it would fail too; " + std::to_string(runs_done) + " of " +
                 std::to_string(setup.runs.size()) + " runs, " + totals + ".\n");
            return 1;
        }
        draw_bar(bar, files, run.label, "", true);
    }
    clear_bar(bar);
    std::string summary = std::to_string(runs_done) + " runs, " + std::to_string(files) +
                          " WAVE files in " + setup.output + "; ";
    if (not_normal == 0) {
        show(summary + "every run ended normally (" + seconds_since(start) + ").\n");
        return 0;
    }
    show(summary + std::to_string(not_normal) + " ended with a message, see the .log files (" +
         seconds_since(start) + ").\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    prepare_terminal();
    std::vector<std::string> positional;
    bool options_ended = false;
    for (const std::string& argument : program_arguments(argc, argv)) {
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "-h" || argument == "--help") {
            show(help_text());
            return 0;
        } else if (argument == "--version") {
            show("vxtract-whole-disc " VXTRACT_VERSION "\n");
            return 0;
        } else {
            say_error("unknown option " + argument + "; " + std::string(usage));
            return 2;
        }
    }
    if (positional.size() != 2 || positional[1].empty()) {
        say_error(std::string(usage));
        return 2;
    }
    if (positional[0].size() != 1 || !is_drive_letter(positional[0][0])) {
        say_error("the drive letter is one letter, such as q, not " + positional[0] + "; " +
                  std::string(usage));
        return 2;
    }
    std::optional<Setup> setup = prepare(positional[0][0], positional[1]);
    if (!setup) {
        return 2;
    }
    return extract(*setup);
}
