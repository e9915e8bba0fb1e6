// Files for the disc sources that a test controls: the disc is a set of files
// in memory under the folder /fake-disc, named by VXTRACT_DRIVE_Q, and each
// can be told to fail, so that the program's handling of a source that fails
// on demand can be seen.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace fake {

constexpr const char* disc_root = "/fake-disc";

struct File {
    std::string bytes;
    // The reads of this opening of the file (1 for the first) fail once they
    // reach `fail_at`; 0 for none.
    int failing_opening = 0;
    std::size_t fail_at = 0;
    // Each read fills the whole buffer, past the bytes it reports, with this
    // byte; -1 leaves the rest of the buffer alone.
    int filler = -1;
    int openings = 0;
};

// By host path below disc_root, such as /fake-disc/VX05_PCM/0521.MUS.
std::map<std::string, File>& files();

}  // namespace fake
