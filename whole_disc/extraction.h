// The runs over the whole disc, one after the other: each run's output kept
// in its log, the bar drawn on a terminal, a line for each run as it ends and
// a summary at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "whole_disc/setup.h"

// A sample whose WAVE file a run could not write, and why: vxtract's message
// and the line that explained it, as host texts.
struct NotWritten {
    std::int32_t category;
    std::int32_t number;
    std::string file_name;    // such as oze_017.wav
    std::string message;      // such as file not found q:\VX05_PCM\0521.MUS
    std::string explanation;  // empty when vxtract gave none
};

struct Extraction {
    int status = 0;            // 0, 1 or 2, as the help text gives them
    bool interrupted = false;  // the program ends as the interruption ends one
    std::vector<NotWritten> not_written;
    std::int32_t left_from_earlier = 0;  // WAVE files there that no run wrote
};
Extraction extract(const Setup& setup);
