// vxtract-whole-disc: extracts every sample of the game's disc by running
// vxtract once per category and once per bonus voice, each run's output kept
// in a log of its own, and tells how each run ended.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "disc/disc.h"
#include "messages/whole_disc.h"
#include "platform/console.h"
#include "platform/host_paths.h"
#include "platform/interruption.h"
#include "platform/threads.h"
#include "whole_disc/check.h"
#include "whole_disc/extraction.h"
#include "whole_disc/setup.h"

namespace {

// The counts come from the catalogue, as the runs do.
std::string help() {
    const std::vector<DiscRun> runs = disc_runs('q');
    std::int32_t files = 0;
    for (const DiscRun& run : runs) {
        files += run.files;
    }
    return help_text({runs.size(), category_count - 1, bonus_answers, files, runs.front().log_name,
                      runs.back().log_name});
}

int stop(const std::string& problem) {
    write_err(whole_disc_text(WholeDiscText::problem, {problem}));
    return 2;
}

int run(const std::vector<std::string>& arguments) {
    const std::string usage = whole_disc_text(WholeDiscText::usage);
    std::vector<std::string> positional;
    bool options_ended = false;
    bool checking = false;
    bool page = true;
    for (const std::string& argument : arguments) {
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "-h" || argument == "--help") {
            write_out(help());
            return 0;
        } else if (argument == "--check") {
            checking = true;
        } else if (argument == whole_disc_text(WholeDiscText::no_index_option)) {
            page = false;
        } else if (argument == "--version") {
            write_out(whole_disc_text(WholeDiscText::version, {VXTRACT_VERSION}));
            return 0;
        } else {
            return stop(whole_disc_text(WholeDiscText::unknown_option, {argument, usage}));
        }
    }
    if (positional.empty() || positional.size() > 2 || positional[0].empty() ||
        (positional.size() == 2 && positional[1].empty())) {
        return stop(usage);
    }
    if (checking && positional.size() != 1) {
        return stop(whole_disc_text(WholeDiscText::check_usage));
    }
    const SourceOrProblem resolved = resolve_source(positional[0]);
    if (!resolved.source) {
        return stop(resolved.problem);
    }
    if (checking) {
        const CheckEnd checked = check_disc(*resolved.source);
        if (checked.interrupted) {
            end_interrupted();
        }
        return checked.status;
    }
    // A drive letter names no place for the files.
    if (positional.size() == 1 && !resolved.source->path) {
        return stop(usage);
    }
    std::optional<std::string> output;
    if (positional.size() == 2) {
        output = positional[1];
    }
    Prepared prepared = prepare(*resolved.source, output);
    if (!prepared.setup) {
        return stop(prepared.problem);
    }
    prepared.setup->page = page;
    const Extraction extraction = extract(*prepared.setup);
    if (extraction.interrupted) {
        end_interrupted();
    }
    return extraction.status;
}

}  // namespace

int main(int argc, char** argv) {
    share_one_heap_among_threads();
    prepare_console(ConsoleUse::report);
    const int status = run(program_arguments(argc, argv));
    // Started from Explorer, as by an image dropped onto the program: the
    // window would close before its lines could be read.
    if (console_is_its_own()) {
        write_out(whole_disc_text(WholeDiscText::press_enter));
        for (int character = read_input_char(); character != -1 && character != '\n';
             character = read_input_char()) {
        }
    }
    return status;
}
