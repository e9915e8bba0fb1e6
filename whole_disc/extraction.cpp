/*
 * Carries out the planned runs one after the other, each through vxtract children that are fed
 * answers and listened to. extract calls run_once for a run, which starts a new child past each
 * disc file that could not be read; run_child passes the output to the log, to the parsed
 * RunOutput and to the bar. RunResult gathers what one run's children did, and Progress what all
 * runs did, for the summary and the exit status. A failed start, an interruption or stop_after
 * ends the loop early.
 */
#include "whole_disc/extraction.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "messages/whole_disc.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/host_paths.h"
#include "platform/interruption.h"
#include "platform/output.h"
#include "platform/plain_text.h"
#include "platform/process.h"
#include "whole_disc/page.h"

namespace {

// How often the bar is drawn again at most.
constexpr auto redraw_interval = std::chrono::milliseconds(200);

void say_problem(const std::string& text) {
    write_err(whole_disc_text(WholeDiscText::problem, {text}));
}

std::string reason_of(const HostError& error) {
    return whole_disc_text(WholeDiscText::host_error, {error.path, host_error_text(error.error)});
}

// The bar, drawn again in place on a terminal.
struct Bar {
    // While false, draw_bar does nothing and on_screen stays false, so clear_bar writes nothing
    // either.
    bool shown_at_all = false;
    bool control_sequences = true;  // else blanks clear what was drawn
    int columns = 80;
    std::int32_t total = 0;
    std::chrono::steady_clock::time_point drawn_at{};
    bool on_screen = false;
};

// The columns a line may fill without the terminal wrapping it.
std::size_t line_room(const Bar& bar) {
    // The last column is left free: 80 columns give 79. The test keeps a width of 0 from turning
    // into a huge unsigned number.
    return bar.columns > 1 ? static_cast<std::size_t>(bar.columns - 1) : 0;
}

void draw_bar(Bar& bar, std::int32_t files_done, std::string_view run, std::string_view file,
              bool at_once) {
    auto now = std::chrono::steady_clock::now();
    // Within redraw_interval a bar already on screen is left as it is, unless at_once asks
    // otherwise; one that was cleared is drawn again whatever the time.
    if (!bar.shown_at_all || (!at_once && bar.on_screen && now - bar.drawn_at < redraw_interval)) {
        return;
    }
    bar.drawn_at = now;
    bar.on_screen = true;
    std::string line = progress_bar(files_done, bar.total, run, file, bar.columns);
    if (bar.control_sequences) {
        write_out(whole_disc_text(WholeDiscText::bar_drawn, {line}));
        return;
    }
    // The blanks cover what a longer line left behind. The max keeps resize from cutting a line
    // that is longer than the room.
    line.resize(std::max(line.size(), line_room(bar)), ' ');
    write_out(whole_disc_text(WholeDiscText::bar_drawn_plainly, {line}));
}

void clear_bar(Bar& bar) {
    if (!bar.on_screen) {
        return;
    }
    bar.on_screen = false;
    if (bar.control_sequences) {
        write_out(whole_disc_text(WholeDiscText::bar_cleared));
    } else {
        write_out(whole_disc_text(WholeDiscText::bar_cleared_plainly,
                                  {std::string(line_room(bar), ' ')}));
    }
}

// Over a run's children, files, not_written and written add up, while end and child are those of
// the last. start_error tells something only when child is empty.
struct RunResult {
    RunEnd end;  // of its last child
    std::int32_t files = 0;
    std::optional<ChildEnd> child;  // none when it could not start
    int start_error = 0;
    std::optional<HostError> log_error;
    std::vector<NotWritten> not_written;
    std::vector<std::string> written;
};

// A child that ended at one disc file, which the next one goes past.
bool ended_at_one_file(const RunResult& result) {
    // Status 1 alone proves nothing, as a normal end has it too; one_disc_file tells the case. A
    // child that was killed has no status and fails the test, and an unusable root is left out
    // because the next child would meet it too.
    return result.child && result.child->status == 1 && !result.child->interrupted &&
           result.end.one_disc_file && !result.end.root_unusable;
}

// One child over the answers, its output added to the run's and to the log.
void run_child(const Setup& setup, const DiscRun& run, const std::string& answers, Bar& bar,
               std::int32_t files_before, OutputFile& log, bool logging, RunResult& result,
               const std::function<void(const std::optional<OutputError>&)>& log_error) {
    ChildProcess* child = start_child(setup.vxtract, setup.run_folder, result.start_error);
    if (child == nullptr) {
        // An earlier child of the same run may have left its end here; without the reset the
        // caller would take the run as started and ended by that child.
        result.child.reset();
        return;
    }
    send_input(child, answers);
    // Made anew for each child, so files_written counts this child alone. With 40 files from
    // earlier runs, 12 from earlier children and 3 from this one, the bar is given 55.
    RunOutput output;
    draw_bar(bar, files_before + result.files, run.label, "", true);
    char buffer[65536];
    // Read to the end before the child is waited for, so that run_end judges all that it said.
    while (std::size_t got = read_output(child, buffer, sizeof buffer)) {
        std::string_view bytes(buffer, got);
        // What the run says is kept here, not read back from the log, so that
        // a disk that fills up cannot hide how it ended.
        if (logging && !result.log_error) {
            log_error(log.write(bytes.data(), bytes.size()));
        }
        take_output(output, bytes);
        draw_bar(bar, files_before + result.files + output.files_written, run.label,
                 output.current_file, false);
    }
    result.child = wait_child(child);
    result.end = run_end(output);
    result.files += output.files_written;
    result.written.insert(result.written.end(), output.written.begin(), output.written.end());
}

// The run, going on past each sample that vxtract could not read, one child
// after the other, all in one log.
RunResult run_once(const Setup& setup, const DiscRun& run, Bar& bar, std::int32_t files_before) {
    RunResult result;
    const std::string log_path = path_below(setup.logs, run.log_name);
    const auto log_error = [&](const std::optional<OutputError>& error) {
        // Keeps the first error only. Once one is set, run_child writes no more to the log, but
        // the child runs on.
        if (error && !result.log_error) {
            result.log_error = HostError{log_path, error->code};
        }
    };
    // Every byte of a log counts, so one that cannot be finished keeps what
    // it holds.
    OutputFile log;
    log_error(log.create(extended_length_path(log_path), Unfinished::kept));
    // With a full disk no child is started and child stays empty, which extract reports as a run
    // not started. Any other failure to create the log lets the run go on without one.
    if (result.log_error && is_disk_full_error(result.log_error->error)) {
        return result;
    }
    const bool logging = !result.log_error;
    std::string answers = run.answers;
    for (std::int32_t first = run.first;;) {
        const std::int32_t files_so_far = result.files;
        run_child(setup, run, answers, bar, files_before, log, logging, result, log_error);
        if (!ended_at_one_file(result)) {
            break;
        }
        // Samples are written in order from first, so the count of this child's files leads to the
        // one that failed: from 5 with 3 files written (5, 6 and 7), sample 8 failed and the next
        // child begins at 9.
        const std::int32_t failed = first + (result.files - files_so_far);
        OrFailure<std::string> name = build_output_name(run.category, failed);
        result.not_written.push_back({run.category, failed, name.failed() ? "" : name.value(),
                                      host_text_from_shift_jis(result.end.message),
                                      host_text_from_shift_jis(result.end.explanation)});
        // Nothing is left to ask for after the run's last sample; the result then still passes
        // ended_at_one_file, which describe_end and report_run allow for.
        if (failed >= run.last) {
            break;
        }
        first = failed + 1;
        answers = answers_from(run, first);
    }
    if (logging) {
        log_error(log.finish());
    }
    return result;
}

std::string killed_by(const ChildEnd& child) {
    if (child.signal == 0) {
        return whole_disc_text(WholeDiscText::killed_by_exception, {hex_code(child.exception)});
    }
    const std::string number = std::to_string(child.signal);
    if (child.signal_text.empty()) {
        return whole_disc_text(WholeDiscText::killed_by_bare_signal, {number});
    }
    return whole_disc_text(WholeDiscText::killed_by_signal, {number, child.signal_text});
}

// How the run's line tells its end; true when it ended normally, or at a
// sample that it went past or that was its last.
bool describe_end(const RunResult& result, std::string& end) {
    // Needs a child that started; extract returns before this when there was none.
    const ChildEnd& child = *result.child;
    if (child.interrupted) {
        end = whole_disc_text(WholeDiscText::interrupted);
        return false;
    }
    // True here only when the run's last sample failed, since run_once goes past the others; that
    // sample is in not_written already.
    const bool at_one_file = ended_at_one_file(result);
    std::string not_written;
    if (!result.not_written.empty()) {
        not_written = result.not_written.size() == 1
                          ? whole_disc_text(WholeDiscText::one_not_written)
                          : whole_disc_text(WholeDiscText::many_not_written,
                                            {std::to_string(result.not_written.size())});
    }
    if (result.end.normal || at_one_file) {
        end = not_written.empty() ? whole_disc_text(WholeDiscText::normal_end) : not_written;
        return true;
    }
    end = without_controls(host_text_from_shift_jis(result.end.message));
    if (!not_written.empty()) {
        end = whole_disc_text(WholeDiscText::and_, {not_written, end});
    }
    if (!child.status) {
        end += whole_disc_text(WholeDiscText::killed, {killed_by(child)});
        return false;
    }
    // vxtract ends every run with status 1.
    if (*child.status != 1) {
        end += whole_disc_text(WholeDiscText::ended_with_status, {std::to_string(*child.status)});
    }
    return false;
}

std::string seconds_since(std::chrono::steady_clock::time_point start) {
    return seconds_text(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// What the runs have come to so far, for the line that ends the program.
struct Progress {
    const Setup& setup;
    std::chrono::steady_clock::time_point start;
    std::int32_t files = 0;
    int runs_done = 0;
    int not_normal = 0;
    std::vector<NotWritten> not_written;
    std::vector<std::string> written;

    std::string totals(std::int32_t files_now) const {
        return whole_disc_text(WholeDiscText::totals,
                               {std::to_string(files_now), setup.output, seconds_since(start)});
    }
    std::string all_runs() const { return std::to_string(setup.runs.size()); }
};

// The line of a run that could not start, and the status it ends with.
int report_not_started(const Progress& progress, const DiscRun& run, const RunResult& result) {
    if (result.log_error) {
        say_problem(
            whole_disc_text(WholeDiscText::run_not_started_log, {reason_of(*result.log_error)}));
    } else {
        say_problem(whole_disc_text(WholeDiscText::run_not_started,
                                    {progress.setup.vxtract, host_error_text(result.start_error)}));
    }
    // Files from earlier children of this run are in result.files but not yet in progress.files,
    // so they are added for the totals. The status is 1 when the log failed and 2 otherwise.
    write_out(whole_disc_text(WholeDiscText::stopped_before,
                              {run.label, std::to_string(progress.runs_done), progress.all_runs(),
                               progress.totals(progress.files + result.files)}));
    return result.log_error ? 1 : 2;
}

void write_explained(const std::string& message, const std::string& explanation) {
    for (const std::string* line : {&message, &explanation}) {
        if (!line->empty()) {
            // A foreign program's words are shown without its control characters.
            write_out(whole_disc_text(WholeDiscText::explanation, {without_controls(*line)}));
        }
    }
}

// The run's line and the lines below it; true when it ended normally.
bool report_run(const DiscRun& run, const RunResult& result) {
    std::string end;
    bool normal = describe_end(result, end);
    write_out(run_line(run.label, result.files, end));
    for (const NotWritten& sample : result.not_written) {
        write_explained(sample.message, sample.explanation);
    }
    // A run that ended at its last sample has this explanation in not_written, printed just above;
    // the test keeps it from showing twice.
    if (!result.end.explanation.empty() && !result.child->interrupted &&
        !ended_at_one_file(result)) {
        write_explained("", host_text_from_shift_jis(result.end.explanation));
    }
    if (result.log_error) {
        write_explained(
            "", whole_disc_text(WholeDiscText::log_not_writable, {reason_of(*result.log_error)}));
        // Even a run that wrote all its files counts as not normal when its log is incomplete.
        normal = false;
    }
    return normal;
}

// Why no run can come after this one, when none can: the status to end with.
std::optional<int> stop_after(const Progress& progress, const DiscRun& run,
                              const RunResult& result) {
    // Every run meets the same root. Nothing is left of the check: not the
    // log, nor the folders made for it.
    if (progress.runs_done == 1 && result.end.root_unusable && result.files == 0) {
        // Only the first run gets here, as runs_done already counts it, and only with no file
        // written. A root that fails later ends in the ordinary report.
        write_out(whole_disc_text(WholeDiscText::drive_unusable, {run.answers.substr(0, 1)}));
        // The log goes first, so that its folder can be empty when the made folders are removed.
        remove_file(extended_length_path(path_below(progress.setup.logs, run.log_name)));
        remove_made(progress.setup.made);
        return 2;
    }
    // A full disk met by the log is told as such even when the child had a write error too.
    // progress.files already includes this run here, unlike in report_not_started.
    const bool disk_full = result.log_error && is_disk_full_error(result.log_error->error);
    if (result.end.write_error || disk_full) {
        write_out(whole_disc_text(
            disk_full ? WholeDiscText::stopped_disk_full : WholeDiscText::stopped_write_error,
            {run.label, std::to_string(progress.runs_done), progress.all_runs(),
             progress.totals(progress.files)}));
        return 1;
    }
    return std::nullopt;
}

// The WAVE files in the output folder that no run of this command wrote.
std::int32_t left_from_earlier(const Setup& setup, std::vector<std::string> written) {
    int error = 0;
    std::optional<std::vector<std::string>> names =
        list_folder(extended_length_path(setup.output), error);
    if (!names) {
        // A folder that cannot be listed counts as holding none, so the summary says nothing of
        // earlier files.
        return 0;
    }
    // binary_search needs the sorted order, and written is a copy, so the caller's list keeps its
    // own.
    std::sort(written.begin(), written.end());
    return static_cast<std::int32_t>(
        std::count_if(names->begin(), names->end(), [&](const std::string& name) {
            return ends_with(name, ".wav") &&
                   !std::binary_search(written.begin(), written.end(), name);
        }));
}

// The summary line, and below it every sample not written.
void write_summary(const Progress& progress, std::int32_t left) {
    const std::string runs = std::to_string(progress.runs_done);
    const std::string files = std::to_string(progress.files);
    const std::string earlier =
        left == 0 ? std::string()
                  : whole_disc_text(WholeDiscText::left_from_earlier, {std::to_string(left)});
    const std::string output = progress.setup.output;
    const std::string time = seconds_since(progress.start);
    // not_normal counts runs and not_written counts samples: a run that went past one sample and
    // then ended normally is only in the second.
    if (progress.not_normal == 0 && progress.not_written.empty()) {
        write_out(
            whole_disc_text(WholeDiscText::summary_normal, {runs, files, output, earlier, time}));
        return;
    }
    std::string what;
    if (progress.not_normal > 0) {
        what = whole_disc_text(WholeDiscText::ended_with_message,
                               {std::to_string(progress.not_normal)});
    }
    if (!progress.not_written.empty()) {
        std::string count = progress.not_written.size() == 1
                                ? whole_disc_text(WholeDiscText::one_not_written)
                                : whole_disc_text(WholeDiscText::many_not_written,
                                                  {std::to_string(progress.not_written.size())});
        what = what.empty() ? count : whole_disc_text(WholeDiscText::and_, {what, count});
    }
    write_out(whole_disc_text(WholeDiscText::summary_with_messages,
                              {runs, files, output, earlier, what, time}));
    for (const NotWritten& sample : progress.not_written) {
        write_out(
            whole_disc_text(WholeDiscText::not_written_line, {sample.file_name, sample.message}));
        write_explained("", sample.explanation);
    }
}

}  // namespace

Extraction extract(const Setup& setup) {
    Bar bar;
    bar.shown_at_all = output_is_terminal();
    bar.control_sequences = terminal_takes_control_sequences();
    bar.columns = terminal_columns();
    for (const DiscRun& run : setup.runs) {
        bar.total += run.files;
    }
    Progress progress{setup, std::chrono::steady_clock::now(), 0, 0, 0, {}, {}};
    if (setup.output_chosen) {
        write_out(whole_disc_text(WholeDiscText::output_chosen, {setup.output}));
    }
    catch_interruptions(OnInterruption::after_the_child);
    PageMaker page(setup.output);
    for (const DiscRun& run : setup.runs) {
        RunResult result = run_once(setup, run, bar, progress.files);
        clear_bar(bar);
        // An early return below leaves the page unwritten, as page.write is called only after the
        // last run.
        if (setup.page) {
            for (const NotWritten& sample : result.not_written) {
                page.not_written(sample.category, sample.number, sample.message,
                                 sample.explanation);
            }
            page.read(run.category, run.first, run.last);
        }
        // Gathered before the test for a failed start, so that samples lost to earlier children of
        // this run are returned too.
        progress.not_written.insert(progress.not_written.end(), result.not_written.begin(),
                                    result.not_written.end());
        progress.written.insert(progress.written.end(), result.written.begin(),
                                result.written.end());
        if (!result.child) {
            return {report_not_started(progress, run, result), false, progress.not_written};
        }
        // The counts are raised before the checks below, whose messages and test for the first run
        // take this run as done.
        progress.files += result.files;
        ++progress.runs_done;
        progress.not_normal += report_run(run, result) ? 0 : 1;
        if (interrupted() || result.child->interrupted) {
            // The run may have come to its end before the interruption reached it.
            const bool cut_short = result.child->interrupted;
            // A run cut short is not told as done: with 3 counted, the line says 2.
            write_out(whole_disc_text(
                cut_short ? WholeDiscText::interrupted_during : WholeDiscText::interrupted_after,
                {run.label, std::to_string(progress.runs_done - (cut_short ? 1 : 0)),
                 progress.all_runs(), progress.totals(progress.files)}));
            return {1, true, progress.not_written};
        }
        if (std::optional<int> status = stop_after(progress, run, result)) {
            return {*status, false, progress.not_written};
        }
        // The bar was cleared for the report lines, so it is drawn again below them without
        // waiting for the interval.
        draw_bar(bar, progress.files, run.label, "", true);
    }
    clear_bar(bar);
    // Before the summary, whose time it is part of.
    const std::optional<HostError> page_error = setup.page ? page.write() : std::nullopt;
    const std::int32_t left = left_from_earlier(setup, progress.written);
    write_summary(progress, left);
    if (page_error) {
        write_out(whole_disc_text(WholeDiscText::page_not_written, {reason_of(*page_error)}));
    }
    // Runs that all ended normally still give 1 when a sample was passed over or the page could
    // not be written.
    const bool all_normal = progress.not_normal == 0 && progress.not_written.empty() && !page_error;
    return {all_normal ? 0 : 1, false, progress.not_written, left};
}
