// Threads whose memory is counted: a stack of a size the caller chooses, in
// place of the system's default of several megabytes, and an allocator that
// takes no address space of its own for each thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class HostThread;
// Destroying the pointer waits for the thread to end.
struct HostThreadJoiner {
    void operator()(HostThread* thread) const;
};
using HostThreadPointer = std::unique_ptr<HostThread, HostThreadJoiner>;

// Runs `body` in a new thread with a stack of about `stack_bytes`; null when
// the system starts none (or has no memory for it).
HostThreadPointer start_host_thread(std::function<void()> body, std::size_t stack_bytes);

// Has the allocator serve every thread from its one heap, so that a program
// whose threads allocate next to nothing reserves no arena for each; called
// first by the programs' entry points.
void share_one_heap_among_threads();
