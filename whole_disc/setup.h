// What vxtract-whole-disc checks and makes before its first run: the source
// the runs read, the vxtract to run, and the output folder with its logs
// folder made and proved writable.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "whole_disc/runs.h"

// What the command's SOURCE names: a drive letter, whose variable the runs
// read as the user set it, or a path (a folder, an image, a sheet, a
// playlist, a device), which the runs read through a letter of this
// program's choosing.
struct Source {
    char letter = 0;
    std::optional<std::string> path;  // absolute
};
struct SourceOrProblem {
    std::optional<Source> source;
    std::string problem;
};
// Every command that takes a SOURCE reads it here.
SourceOrProblem resolve_source(const std::string& argument);

struct Setup {
    std::string vxtract;
    std::string output;      // absolute
    std::string run_folder;  // the output folder as the runs are started in it
    std::string logs;        // the folder of the logs, inside the output folder
    // The folders made for the output, outermost first: removed again, with
    // the first run's log, when that run finds the drive unusable.
    std::vector<std::string> made;
    bool output_chosen = false;  // none was given, so the first line says where
    // The page and the playlists, written after the runs; --no-index leaves
    // them out.
    bool page = true;
    std::vector<DiscRun> runs;
};

// The setup, or the one line that says why there is none; a failure leaves
// nothing made. An empty output argument chooses the folder for a path.
struct Prepared {
    std::optional<Setup> setup;
    std::string problem;
};
Prepared prepare(const Source& source, const std::optional<std::string>& output_argument);

// Removes the folders made, innermost first, each when it is empty.
void remove_made(const std::vector<std::string>& made);
