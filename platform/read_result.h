// What one read gives, at every layer that reads: the host's files, the image
// reader and the disc sources.
#pragma once

#include <cstddef>

struct ReadResult {
    std::size_t bytes;  // read into the buffer
    bool failed;        // a read error came after those bytes
    // The system's error code (errno, or GetLastError on Windows) of a failed
    // read, or 0 when the data ended without one, as at the end of an image.
    int error = 0;
};
