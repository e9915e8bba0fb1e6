// vxtract-whole-disc --check SOURCE: reads every sector of the disc's data
// track once, as a drive would, and tells its health; it extracts nothing.
#pragma once

#include "whole_disc/setup.h"

// 0 when every sector reads, 1 when any cannot, 2 when the source cannot be
// checked at all; an interruption ends the program from main.
struct CheckEnd {
    int status;
    bool interrupted;
};
CheckEnd check_disc(const Source& source);
