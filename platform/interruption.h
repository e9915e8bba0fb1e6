// Interruptions of a run: the signals that end a program by default (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) on POSIX, Ctrl-C, Ctrl-Break and the
// closing of the console on Windows. The handler only takes note; the run
// ends at the next point that looks, so that the WAVE file being written is
// removed and what was written to a redirected stream reaches it.
#pragma once

// What ends a program once an interruption has come.
enum class OnInterruption {
    // The program itself, at its next look; on Windows, where a wait at the
    // console goes on, the handler ends it after a grace when it has not.
    end_soon,
    // A program that drives a child (process.h) looks once the child has
    // ended, which the interruption reaches too and which ends first. SIGPIPE
    // is ignored rather than noted, so that a child that stops reading what
    // it is sent never ends the program.
    after_the_child,
};

// Takes note of every interruption from now on, except of a signal that was
// ignored when the program started (nohup, a background job of sh).
void catch_interruptions(OnInterruption on = OnInterruption::end_soon);

// Whether an interruption has come. Reads that the host retries after a
// signal stop instead once this is true.
bool interrupted();

// Writes out both streams and ends the process as the interruption ends a
// program by default; as Ctrl-C does when the interruption reached only the
// child. The owner of an unfinished output file discards it first: writing
// out a stream whose reader has gone raises SIGPIPE again.
[[noreturn]] void end_interrupted();

// Marks the wait for an answer at the console, with nothing open and both
// streams written out. An interruption that comes while it lasts ends the
// program at once, and one that came just before ends it as the wait begins,
// rather than being left behind while the read waits.
void wait_for_answer(bool waiting);

// Keeps the interruptions away from the calling thread, so that only the
// program's own thread takes note of them: for the threads that decode.
void block_interruptions_in_this_thread();
