/*
 * Resolves the command's source and prepares everything the runs depend on, stopping with a
 * one-line problem when something fails. resolve_source comes first, and its Source goes to
 * prepare, which finds vxtract, sets the drive variable in the environment, and then tries one or
 * two output folders in turn. The environment carries the source's location to the runs, so it is
 * set here, before any of them starts. Folders made for a candidate that fails are removed before
 * the next one is tried.
 */
#include "whole_disc/setup.h"

#include "disc/disc.h"
#include "messages/whole_disc.h"
#include "platform/files.h"
#include "platform/host_paths.h"

namespace {

// The letter whose variable names a source given by its path.
constexpr char path_source_letter = 'q';

// Joins the path that failed with the system's text for the error, for messages that do not
// already name that path.
std::string reason_of(const HostError& error) {
    return whole_disc_text(WholeDiscText::host_error, {error.path, host_error_text(error.error)});
}

// The vxtract to run: VXTRACT's, else the one beside this program, else the
// one on PATH.
std::optional<std::string> find_vxtract(std::string& problem) {
    std::string file_name = program_file_name("vxtract");
    // An empty VXTRACT counts as unset. One that is set but cannot be used ends the search with a
    // problem, so that a mistyped choice is reported and no other vxtract quietly takes its place.
    if (std::optional<std::string> chosen = host_variable("VXTRACT"); chosen && !chosen->empty()) {
        HostError error;
        std::optional<std::string> path = absolute_path(*chosen, error);
        if (!path) {
            problem =
                whole_disc_text(WholeDiscText::vxtract_not_absolute, {*chosen, reason_of(error)});
            return std::nullopt;
        }
        if (std::optional<int> why = program_problem(*path)) {
            problem =
                whole_disc_text(WholeDiscText::vxtract_cannot_run, {*path, host_error_text(*why)});
            return std::nullopt;
        }
        return path;
    }
    std::string here = own_folder();
    if (!here.empty()) {
        std::string beside = path_below(here, file_name);
        // A value from program_problem is the reason the file cannot run, and no value means it
        // can. Here the reason is dropped and the search goes on to PATH.
        if (!program_problem(beside)) {
            return beside;
        }
    }
    if (std::optional<std::string> found = find_on_path(file_name)) {
        return found;
    }
    // The folder looked in is mentioned only when this program could find its own.
    const std::string where =
        here.empty() ? std::string() : whole_disc_text(WholeDiscText::vxtract_not_found_in, {here});
    problem = whole_disc_text(WholeDiscText::vxtract_not_found, {file_name, where});
    return std::nullopt;
}

// The runs happen in the output folder, where a relative path in the drive's
// variable would name something else.
std::optional<std::string> make_drive_absolute(char letter) {
    std::string variable = drive_variable(letter);
    std::optional<std::string> root = host_variable(variable);
    // An unset variable is no problem at this point and stays unset.
    if (!root) {
        return std::nullopt;
    }
    // The value as users write it (in double quotes, with a leading ~).
    const std::string value = drive_root_of(*root);
    if (value.empty()) {
        return whole_disc_text(WholeDiscText::drive_variable_empty, {variable});
    }
    HostError error;
    std::optional<std::string> absolute = absolute_path(value, error);
    if (!absolute) {
        return whole_disc_text(WholeDiscText::drive_not_absolute,
                               {variable, value, reason_of(error)});
    }
    // Replaces the user's value for this process, so the runs must be started after this to get
    // the absolute path.
    set_environment_value(variable, *absolute);
    return std::nullopt;
}

}  // namespace

void remove_made(const std::vector<std::string>& made) {
    // The list has parents before children, and a parent is not empty until its child is gone,
    // hence the reverse order.
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        remove_folder(*folder);
    }
}

namespace {

// The output folder made with its parents and its logs folder, and proved
// writable; what it made is removed again when it cannot be written.
std::optional<std::string> make_output_folder(Setup& setup) {
    // The list stays local until the folders are made and proved writable, so a failure removes
    // just what this call made and leaves setup.made as it was.
    std::vector<std::string> made;
    std::optional<HostError> failure = make_folders(setup.logs, made);
    if (!failure) {
        failure = prove_writable(setup.logs);
    }
    if (!failure) {
        setup.made = std::move(made);
        return std::nullopt;
    }
    remove_made(made);
    // The message already names the output folder, so a failure there or in the logs folder gives
    // the error alone. A failure elsewhere, such as in a parent, names its own path too.
    const std::string reason = failure->path == setup.output || failure->path == setup.logs
                                   ? host_error_text(failure->error)
                                   : reason_of(*failure);
    return whole_disc_text(WholeDiscText::output_not_writable, {setup.output, reason});
}

// The folder for a source's path when none is given: beside it, named after
// it (an image without its extension), else of that name in the current
// folder.
std::vector<std::string> chosen_outputs(const std::string& source) {
    const std::string path = without_trailing_separators(source);
    const std::string name = file_name_of(path);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "a.b.cue" gives "a.b". A folder called "disc.v2" is not cut,
    // and neither is ".cue", whose dot comes first; these get the default name made from the whole
    // name.
    std::string stem = dot != std::string::npos && dot > 0 && path_kind(path) != PathKind::folder
                           ? name.substr(0, dot)
                           : whole_disc_text(WholeDiscText::default_output_name, {name});
    std::vector<std::string> outputs{path_below(folder_of(path), stem)};
    HostError ignored;
    // The second candidate is left out when the source lies in the current folder, since both
    // would be the same path.
    if (std::optional<std::string> here = absolute_path(stem, ignored);
        here && *here != outputs[0]) {
        outputs.push_back(*here);
    }
    return outputs;
}

}  // namespace

SourceOrProblem resolve_source(const std::string& argument) {
    SourceOrProblem resolved;
    // A single drive letter is taken as a drive even when a file or folder has that name; "./d"
    // reaches such a folder as a path.
    if (argument.size() == 1 && is_drive_letter(argument[0])) {
        resolved.source = Source{argument[0], std::nullopt};
        return resolved;
    }
    HostError error;
    std::optional<std::string> path = absolute_path(argument, error);
    if (!path) {
        resolved.problem =
            whole_disc_text(WholeDiscText::not_absolute, {argument, reason_of(error)});
        return resolved;
    }
    if (path_kind(*path) == PathKind::missing) {
        resolved.problem = whole_disc_text(WholeDiscText::source_missing, {argument});
        return resolved;
    }
    resolved.source = Source{path_source_letter, path};
    return resolved;
}

Prepared prepare(const Source& source, const std::optional<std::string>& output_argument) {
    Prepared prepared;
    Setup setup;
    // find_vxtract writes its reason straight into prepared.problem, so a plain return is enough
    // here.
    std::optional<std::string> vxtract = find_vxtract(prepared.problem);
    if (!vxtract) {
        return prepared;
    }
    setup.vxtract = *vxtract;
    if (source.path) {
        // A path takes the place of the drive's root under the chosen letter, so the runs read it
        // as they would read a drive.
        set_environment_value(drive_variable(source.letter), *source.path);
    } else if (std::optional<std::string> problem = make_drive_absolute(source.letter)) {
        prepared.problem = *problem;
        return prepared;
    }
    std::vector<std::string> outputs;
    if (output_argument) {
        HostError error;
        std::optional<std::string> output = absolute_path(*output_argument, error);
        if (!output) {
            prepared.problem =
                whole_disc_text(WholeDiscText::not_absolute, {*output_argument, reason_of(error)});
            return prepared;
        }
        outputs.push_back(*output);
    } else {
        // With no output argument the source must have a path, because it is dereferenced here
        // without a check; a bare drive letter needs an output argument from the caller.
        outputs = chosen_outputs(*source.path);
        setup.output_chosen = true;
    }
    for (const std::string& output : outputs) {
        setup.output = output;
        setup.logs = path_below(output, whole_disc_text(WholeDiscText::logs_folder));
        // Each failure overwrites the one before, so when no candidate works the problem reported
        // is that of the last one tried.
        if (std::optional<std::string> problem = make_output_folder(setup)) {
            prepared.problem = *problem;
            continue;
        }
        // A short name stands in for a long folder, which must be there first.
        HostError error;
        if (std::optional<std::string> run_folder = folder_to_run_in(output, error)) {
            setup.run_folder = *run_folder;
            setup.runs = disc_runs(source.letter);
            // An earlier candidate may have left its problem here, which would otherwise go back
            // along with a good setup.
            prepared.problem.clear();
            prepared.setup = std::move(setup);
            return prepared;
        }
        // This candidate was writable but cannot be run in, so its folders go before the next
        // round replaces the list of them.
        remove_made(setup.made);
        prepared.problem =
            whole_disc_text(WholeDiscText::folder_too_long, {output, host_error_text(error.error)});
    }
    return prepared;
}
