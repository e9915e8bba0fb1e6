// Child processes for a program that drives another one: the child's
// standard input is a pipe, and its standard output and error are one other
// pipe, so that what it writes on both arrives in the order it was written.
// Ctrl-C is noted rather than obeyed, so that the child in hand can end first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct ChildProcess;

// Starts the program with no arguments in the folder, with this process's
// environment. Null with the system's reason when it cannot be started.
ChildProcess* start_child(const std::string& program, const std::string& folder,
                          std::string& reason);

// Writes the text to the child's standard input and closes it; a child that
// has stopped reading is not an error here, its output tells what it did.
void send_input(ChildProcess* child, std::string_view text);

// The next bytes of the child's output; 0 once it has closed its end.
std::size_t read_output(ChildProcess* child, char* buffer, std::size_t size);

struct ChildEnd {
    std::optional<int> status;  // the exit status, none when something killed it
    std::string killed_by;      // the signal or exception that did, as the system names it
    bool interrupted = false;   // Ctrl-C ended it
};
// Waits for the child to end and releases it.
ChildEnd wait_child(ChildProcess* child);

// From here on Ctrl-C only sets a mark (and reaches a child that did not see
// it, such as one started outside the terminal's process group).
void catch_interrupt();
bool interrupt_caught();
// Ends this program as Ctrl-C ends a program: SIGINT's default on POSIX,
// STATUS_CONTROL_C_EXIT on Windows.
[[noreturn]] void end_as_interrupted();
