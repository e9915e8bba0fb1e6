// Child processes for a program that drives another one: the child's
// standard input is a pipe, and its standard output and error are one other
// pipe, so that what it writes on both arrives in the order it was written.
// The program catches interruptions with OnInterruption::after_the_child
// (interruption.h), so that the child in hand can end first. On POSIX the
// child leads a process group of its own, and an interruption of the program
// is passed on as SIGINT to that whole group; on Windows the child runs in a
// job of its own, which ends once Ctrl-C has ended the child: either way what
// the child started ends with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ChildProcess;

// Starts the program with no arguments in the folder, with this process's
// environment; a start that fails for another reason than the program's
// absence is tried once more. Null with the system's error code when it
// cannot be started.
ChildProcess* start_child(const std::string& program, const std::string& folder, int& error);

// Writes the text to the child's standard input and closes it; a child that
// has stopped reading is not an error here, its output tells what it did.
void send_input(ChildProcess* child, std::string_view text);

// The next bytes of the child's output; 0 once it has closed its end, or once
// it has ended and what it left in the pipe is read, even where a process it
// left behind still holds the pipe.
std::size_t read_output(ChildProcess* child, char* buffer, std::size_t size);

struct ChildEnd {
    std::optional<int> status;  // the exit status, none when something killed it
    // What killed it: a POSIX signal with the system's words for it (empty
    // where the system has none), or a Windows exception's code.
    int signal = 0;
    std::string signal_text;
    std::uint32_t exception = 0;
    bool interrupted = false;  // Ctrl-C ended it
};
// Waits for the child to end and releases it.
ChildEnd wait_child(ChildProcess* child);
