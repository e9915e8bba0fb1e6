// Ctrl-C, Ctrl-Break and the closing of the console reach a handler on a
// thread of its own. It takes note and gives the main thread a moment to end
// the run at its next look; a main thread that does not look in time (one
// waiting at a prompt) is ended from here, which still removes an unfinished
// file, since that is marked for deletion on its last close.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/interruption.h"

namespace {

// Ends the process as Windows ends one on Ctrl-C. Wine lets a process whose
// handler declines the event exit with 0, which reads as success, so the
// status is given explicitly.
constexpr UINT control_c_exit = 0xC000013AU;
constexpr DWORD grace_milliseconds = 2000;

// The handler runs on a thread of its own: what it notes, and what it does
// next, are atomic.
std::atomic<bool> pending{false};
std::atomic<OnInterruption> ending{OnInterruption::end_soon};

BOOL WINAPI take_note(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            pending = true;
            // The child in hand shares the console and takes the event too.
            if (ending == OnInterruption::after_the_child) {
                return TRUE;
            }
            Sleep(grace_milliseconds);
            ExitProcess(control_c_exit);
        case CTRL_CLOSE_EVENT:
            pending = true;
            if (ending == OnInterruption::after_the_child) {
                return FALSE;
            }
            Sleep(grace_milliseconds);
            ExitProcess(control_c_exit);
        default:
            return FALSE;
    }
}

}  // namespace

void catch_interruptions(OnInterruption on) {
    ending = on;
    SetConsoleCtrlHandler(take_note, TRUE);
}

// The console's events come on a thread of their own, whatever the others do.
void block_interruptions_in_this_thread() {}

// The handler's own thread ends the process when the wait does not end first.
void wait_for_answer(bool) {}

bool interrupted() {
    return pending;
}

void end_interrupted() {
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(control_c_exit);
}
