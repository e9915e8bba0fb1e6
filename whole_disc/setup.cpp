#include "whole_disc/setup.h"

#include "disc/disc.h"
#include "messages/whole_disc.h"
#include "platform/files.h"
#include "platform/host_paths.h"

namespace {

std::string reason_of(const HostError& error) {
    return whole_disc_text(WholeDiscText::host_error, {error.path, host_error_text(error.error)});
}

// The vxtract to run: VXTRACT's, else the one beside this program, else the
// one on PATH.
std::optional<std::string> find_vxtract(std::string& problem) {
    std::string file_name = program_file_name("vxtract");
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
        if (!program_problem(beside)) {
            return beside;
        }
    }
    if (std::optional<std::string> found = find_on_path(file_name)) {
        return found;
    }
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
    if (!root) {
        return std::nullopt;
    }
    if (root->empty()) {
        return whole_disc_text(WholeDiscText::drive_variable_empty, {variable});
    }
    HostError error;
    std::optional<std::string> absolute = absolute_path(*root, error);
    if (!absolute) {
        return whole_disc_text(WholeDiscText::drive_not_absolute,
                               {variable, *root, reason_of(error)});
    }
    set_environment_value(variable, *absolute);
    return std::nullopt;
}

// The output folder made with its parents and proved writable; what it made
// is removed again when it cannot be written.
std::optional<std::string> make_output_folder(const std::string& output) {
    std::vector<std::string> made;
    std::optional<HostError> failure = make_folders(output, made);
    if (!failure) {
        failure = prove_writable(output);
    }
    if (!failure) {
        return std::nullopt;
    }
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        remove_folder(*folder);
    }
    const std::string reason =
        failure->path == output ? host_error_text(failure->error) : reason_of(*failure);
    return whole_disc_text(WholeDiscText::output_not_writable, {output, reason});
}

}  // namespace

Prepared prepare(char letter, const std::string& output_argument) {
    Prepared prepared;
    Setup setup;
    std::optional<std::string> vxtract = find_vxtract(prepared.problem);
    if (!vxtract) {
        return prepared;
    }
    setup.vxtract = *vxtract;
    if (std::optional<std::string> problem = make_drive_absolute(letter)) {
        prepared.problem = *problem;
        return prepared;
    }
    HostError error;
    std::optional<std::string> output = absolute_path(output_argument, error);
    if (!output) {
        prepared.problem = whole_disc_text(WholeDiscText::output_not_absolute,
                                           {output_argument, reason_of(error)});
        return prepared;
    }
    setup.output = *output;
    if (std::optional<std::string> problem = make_output_folder(setup.output)) {
        prepared.problem = *problem;
        return prepared;
    }
    setup.runs = disc_runs(letter);
    prepared.setup = std::move(setup);
    return prepared;
}
