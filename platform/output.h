// Files that a program writes, such as a WAVE file or a log: each is an
// object that owns its open file, written in place under its own name, and
// either finished by its owner or discarded. What becomes of an unfinished
// file is chosen as it is created: a WAVE file must never stay half-written
// under a good name, while every byte of a log counts.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// The system's error code of a step that failed: errno on POSIX,
// GetLastError on Windows, for host_error_text and its kin.
struct OutputError {
    int code;
};

enum class Unfinished {
    // Removed when it is discarded, and on Windows also when the process ends
    // in any way before it is finished, even killed outright.
    removed,
    // Kept as far as it was written.
    kept,
};

// What became of an unfinished file.
enum class Discarded {
    nothing_open,
    removed,
    // The name is a link to a regular file, which keeps what was written.
    link_target_left,
    // Kept, or the name is no longer the file that was opened, or it is not a
    // regular file (a device, a folder): it is left alone.
    left,
};

class OutputFile {
  public:
    OutputFile();
    // An unfinished file is discarded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file at the path (a name alone is in the current folder),
    // or empties it; the system's error when it cannot be. Nothing may be
    // open yet.
    [[nodiscard]] std::optional<OutputError> create(const std::string& path, Unfinished unfinished);
    [[nodiscard]] std::optional<OutputError> write(const void* bytes, std::size_t size);
    // Writes it out and closes it; from then on it stays. A failure leaves it
    // unfinished, to be discarded.
    [[nodiscard]] std::optional<OutputError> finish();
    // Closes the unfinished file; one created to be removed goes when its name
    // is still the file that was opened.
    Discarded discard();

  private:
    // The host's handle and what it knows of the file, while one is open.
    struct Open;
    std::unique_ptr<Open> open_;
};
