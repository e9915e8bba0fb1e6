// What vxtract-whole-disc checks and makes before its first run: the vxtract
// to run, the drive's variable made absolute, and the output folder made and
// proved writable.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "whole_disc/runs.h"

struct Setup {
    std::string vxtract;
    std::string output;  // absolute
    std::vector<DiscRun> runs;
};

// The setup, or the one line that says why there is none; a failure leaves
// nothing made.
struct Prepared {
    std::optional<Setup> setup;
    std::string problem;
};
Prepared prepare(char letter, const std::string& output_argument);
