// Files that a program writes, such as a WAVE file or a log: each is an
// object that owns its open file, either finished by its owner or discarded.
// What becomes of an unfinished file is chosen as it is created: a WAVE file
// must never stand half-written under its name, nor cost the file that the
// name held before, while every byte of a log counts.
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
    // Written without the name (on Linux a file with no name at all, else a
    // hidden temporary name in the same folder, which on Windows goes when
    // the process ends in any way), and given the name once finished, in one
    // rename that replaces whatever the name stood for, a link included:
    // until then the earlier file stays as it was. A temporary name that a
    // killed program left is removed by the next file created in that folder.
    unnamed,
    // Written in place under its name and kept as far as it was written.
    kept,
};

class OutputFile {
  public:
    OutputFile();
    // An unfinished file is discarded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file for the path (a name alone is in the current folder);
    // the system's error when it cannot be, as a plain create would give it
    // (a folder at the path is refused at once). Nothing may be open yet.
    [[nodiscard]] std::optional<OutputError> create(const std::string& path, Unfinished unfinished);
    [[nodiscard]] std::optional<OutputError> write(const void* bytes, std::size_t size);
    // Writes it out, gives an unnamed file its name and closes it; from then
    // on it stays. A failure leaves it unfinished, to be discarded.
    [[nodiscard]] std::optional<OutputError> finish();
    // Closes the unfinished file: an unnamed one goes, and its name keeps
    // what it held before.
    void discard();

  private:
    // The host's handle and what it knows of the file, while one is open.
    struct Open;
    std::unique_ptr<Open> open_;
    // The folder whose leftover temporary names have been removed.
    std::optional<std::string> swept_folder_;
};
