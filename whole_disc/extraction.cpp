#include "whole_disc/extraction.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messages/whole_disc.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/host_paths.h"
#include "platform/interruption.h"
#include "platform/output.h"
#include "platform/plain_text.h"
#include "platform/process.h"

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
    write_out(whole_disc_text(WholeDiscText::bar_drawn,
                              {progress_bar(files_done, bar.total, run, file, bar.columns)}));
}

void clear_bar(Bar& bar) {
    if (bar.on_screen) {
        write_out(whole_disc_text(WholeDiscText::bar_cleared));
        bar.on_screen = false;
    }
}

struct RunResult {
    RunEnd end;
    std::int32_t files = 0;
    std::optional<ChildEnd> child;  // none when it could not start
    int start_error = 0;
    std::optional<HostError> log_error;
};

RunResult run_once(const Setup& setup, const DiscRun& run, Bar& bar, std::int32_t files_before) {
    RunResult result;
    const std::string log_path = path_below(setup.output, run.log_name);
    const auto log_error = [&](const std::optional<OutputError>& error) {
        if (error && !result.log_error) {
            result.log_error = HostError{log_path, error->code};
        }
    };
    // Every byte of a log counts, so one that cannot be finished keeps what
    // it holds.
    OutputFile log;
    log_error(log.create(log_path, Unfinished::kept));
    if (result.log_error && is_disk_full_error(result.log_error->error)) {
        return result;
    }
    const bool logging = !result.log_error;
    ChildProcess* child = start_child(setup.vxtract, setup.output, result.start_error);
    if (child == nullptr) {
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
        if (logging && !result.log_error) {
            log_error(log.write(bytes.data(), bytes.size()));
        }
        take_output(output, bytes);
        draw_bar(bar, files_before + output.files_written, run.label, output.current_file, false);
    }
    result.child = wait_child(child);
    if (logging) {
        log_error(log.finish());
    }
    result.end = run_end(output);
    result.files = output.files_written;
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

// How the run's line tells its end; true when it ended normally.
bool describe_end(const RunResult& result, std::string& end) {
    const ChildEnd& child = *result.child;
    if (child.interrupted) {
        end = whole_disc_text(WholeDiscText::interrupted);
        return false;
    }
    end = result.end.normal ? whole_disc_text(WholeDiscText::normal_end)
                            : without_controls(host_text_from_shift_jis(result.end.message));
    if (!child.status) {
        end += whole_disc_text(WholeDiscText::killed, {killed_by(child)});
        return false;
    }
    // vxtract ends every run with status 1.
    if (*child.status != 1) {
        end += whole_disc_text(WholeDiscText::ended_with_status, {std::to_string(*child.status)});
        return false;
    }
    return result.end.normal;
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
    write_out(whole_disc_text(WholeDiscText::stopped_before,
                              {run.label, std::to_string(progress.runs_done), progress.all_runs(),
                               progress.totals(progress.files + result.files)}));
    return result.log_error ? 1 : 2;
}

// The run's line and the lines below it; true when it ended normally.
bool report_run(const DiscRun& run, const RunResult& result) {
    std::string end;
    bool normal = describe_end(result, end);
    write_out(run_line(run.label, result.files, end));
    if (!result.end.explanation.empty() && !result.child->interrupted) {
        write_out(whole_disc_text(WholeDiscText::explanation,
                                  {without_controls(result.end.explanation)}));
    }
    if (result.log_error) {
        write_out(whole_disc_text(
            WholeDiscText::explanation,
            {whole_disc_text(WholeDiscText::log_not_writable, {reason_of(*result.log_error)})}));
        normal = false;
    }
    return normal;
}

// Why no run can come after this one, when none can: the status to end with.
std::optional<int> stop_after(const Progress& progress, const DiscRun& run,
                              const RunResult& result) {
    // Every run meets the same root.
    if (progress.runs_done == 1 && result.end.root_unusable && result.files == 0) {
        write_out(whole_disc_text(WholeDiscText::drive_unusable, {run.answers.substr(0, 1)}));
        return 2;
    }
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

}  // namespace

Extraction extract(const Setup& setup) {
    Bar bar;
    bar.shown_at_all = output_is_terminal();
    bar.columns = terminal_columns();
    for (const DiscRun& run : setup.runs) {
        bar.total += run.files;
    }
    Progress progress{setup, std::chrono::steady_clock::now()};
    catch_interruptions(OnInterruption::after_the_child);
    for (const DiscRun& run : setup.runs) {
        RunResult result = run_once(setup, run, bar, progress.files);
        clear_bar(bar);
        if (!result.child) {
            return {report_not_started(progress, run, result)};
        }
        progress.files += result.files;
        ++progress.runs_done;
        progress.not_normal += report_run(run, result) ? 0 : 1;
        if (interrupted() || result.child->interrupted) {
            // The run may have come to its end before the interruption reached it.
            const bool cut_short = result.child->interrupted;
            write_out(whole_disc_text(
                cut_short ? WholeDiscText::interrupted_during : WholeDiscText::interrupted_after,
                {run.label, std::to_string(progress.runs_done - (cut_short ? 1 : 0)),
                 progress.all_runs(), progress.totals(progress.files)}));
            return {1, true};
        }
        if (std::optional<int> status = stop_after(progress, run, result)) {
            return {*status};
        }
        draw_bar(bar, progress.files, run.label, "", true);
    }
    clear_bar(bar);
    const std::string runs = std::to_string(progress.runs_done);
    const std::string files = std::to_string(progress.files);
    if (progress.not_normal == 0) {
        write_out(whole_disc_text(WholeDiscText::summary_normal,
                                  {runs, files, setup.output, seconds_since(progress.start)}));
        return {0};
    }
    write_out(whole_disc_text(WholeDiscText::summary_with_messages,
                              {runs, files, setup.output, std::to_string(progress.not_normal),
                               seconds_since(progress.start)}));
    return {1};
}
