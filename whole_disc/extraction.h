// The runs over the whole disc, one after the other: each run's output kept
// in its log, the bar drawn on a terminal, a line for each run as it ends and
// a summary at the end.
#pragma once

#include "whole_disc/setup.h"

struct Extraction {
    int status = 0;            // 0, 1 or 2, as the help text gives them
    bool interrupted = false;  // the program ends as the interruption ends one
};
Extraction extract(const Setup& setup);
