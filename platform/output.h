// The WAVE file being written, at most one at a time. It is written in place
// under its own name; until it is finished, a run that ends removes it, so
// that no half-written file stays behind under a good name.
#pragma once

#include <cstddef>
#include <string>

// Creates the file in the current folder, or empties it; false with the
// system's error code when it cannot be.
bool create_output_file(const std::string& name, int& error);
bool write_output_file(const unsigned char* bytes, std::size_t size, int& error);
// Writes it out and closes it; from then on it stays.
bool finish_output_file(int& error);

// What became of an unfinished file.
enum class Discarded {
    nothing_open,
    removed,
    // The name is a link to a regular file, which keeps what was written.
    link_target_left,
    // The name is no longer the file that was opened, or not a regular file
    // (a device, a folder): it is left alone.
    left,
};
// Closes the unfinished file and removes it when its name is still the file
// that was opened.
Discarded discard_output_file();
