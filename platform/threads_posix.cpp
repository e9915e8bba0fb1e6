/*
 * Runs a body in a thread through a HostThread on the heap, which holds the body for as long as
 * the thread may use it. Ownership passes to the joining pointer only once the thread has started.
 */
#include <pthread.h>

#include <climits>
#include <new>

#include "platform/posix_system.h"
#include "platform/threads.h"

class HostThread {
  public:
    explicit HostThread(std::function<void()> body) : body_(std::move(body)) {}
    pthread_t thread{};
    static void* run(void* self) {
        static_cast<HostThread*>(self)->body_();
        return nullptr;
    }

  private:
    std::function<void()> body_;
};

// The join comes first because the thread runs body_ inside the object that is deleted next.
void HostThreadJoiner::operator()(HostThread* thread) const {
    pthread_join(thread->thread, nullptr);
    delete thread;
}

HostThreadPointer start_host_thread(std::function<void()> body, std::size_t stack_bytes) {
    std::unique_ptr<HostThread> thread(new (std::nothrow) HostThread(std::move(body)));
    pthread_attr_t attributes;
    if (!thread || pthread_attr_init(&attributes) != 0) {
        return nullptr;
    }
    // A size the system refuses leaves its default.
    const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    // A request below the system's least size is raised to it, as pthread_attr_setstacksize would
    // refuse it.
    static_cast<void>(
        pthread_attr_setstacksize(&attributes, stack_bytes < least ? least : stack_bytes));
    const int started = pthread_create(&thread->thread, &attributes, HostThread::run, thread.get());
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        // No thread exists to join, so the plain unique_ptr just deletes the object.
        return nullptr;
    }
    return HostThreadPointer(thread.release());
}

void share_one_heap_among_threads() {
    use_one_malloc_arena();
}
