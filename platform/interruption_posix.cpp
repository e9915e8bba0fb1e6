#include <pthread.h>
#include <signal.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/interruption.h"

namespace {

constexpr std::array<int, 5> interruptions{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The handler's only way to tell the program: the signal that came, and
// whether the program waits at the console, where it cannot look.
volatile std::sig_atomic_t pending_signal = 0;
volatile std::sig_atomic_t waiting_for_answer = 0;

void take_note(int signal_number) {
    pending_signal = signal_number;
    if (waiting_for_answer != 0) {
        // Delivered as the handler returns, as the signal's default.
        signal(signal_number, SIG_DFL);
        raise(signal_number);
    }
}

}  // namespace

void catch_interruptions(OnInterruption on) {
    for (int signal_number : interruptions) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            continue;
        }
        if (on == OnInterruption::after_the_child && signal_number == SIGPIPE) {
            signal(SIGPIPE, SIG_IGN);
            continue;
        }
        // No SA_RESTART: a read that waits (the console, a slow disc) returns
        // at once, so that the run can look.
        struct sigaction action {};
        action.sa_handler = take_note;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
    }
}

void block_interruptions_in_this_thread() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : interruptions) {
        sigaddset(&blocked, signal_number);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

void wait_for_answer(bool waiting) {
    waiting_for_answer = waiting ? 1 : 0;
    if (waiting && interrupted()) {
        end_interrupted();
    }
}

bool interrupted() {
    return pending_signal != 0;
}

void end_interrupted() {
    const int signal_number = pending_signal != 0 ? pending_signal : SIGINT;
    std::fflush(stdout);
    std::fflush(stderr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal_number);
    // Not reached for these signals; a status of its own all the same.
    std::_Exit(128 + signal_number);
}
