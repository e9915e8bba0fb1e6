// Disc files, from whatever a drive letter stands for: a folder (a mounted CD
// or a copy of the disc, or on Windows the drive of that letter itself), a
// disc image or CUE sheet, or a CD device. A disc path names a file on the game's CD in
// the form the tool shows it: drive letter, ":\", then names separated by
// backslashes, such as q:\VX05_PCM\0521.MUS.
#pragma once

#include <cstddef>
#include <string>

struct DiscFile;

// Opens a disc file for reading from its first byte; null when it cannot be
// opened. The drive letter is resolved once per run.
DiscFile* open_disc_file(const std::string& disc_path);

struct DiscRead {
    std::size_t bytes;  // read into the buffer
    bool failed;        // a read error came after those bytes
};

// Fills the buffer from the file; fewer bytes than asked for come only at the
// end of the file or with a read error.
DiscRead read_disc_file(DiscFile* file, unsigned char* buffer, std::size_t size);

void close_disc_file(DiscFile* file);

// When the drive of a disc path cannot be used at all, the line that says why
// and how to map the letter; empty when it can, or when there is no root to
// name.
std::string drive_problem(const std::string& disc_path);
