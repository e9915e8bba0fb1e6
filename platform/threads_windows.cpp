/*
 * Runs a body in a thread through a HostThread on the heap, which keeps both the body and the
 * thread's handle. The joining pointer waits on that handle, closes it and only then frees the
 * object.
 */
#include <process.h>
#include <windows.h>

#include <cstdint>
#include <new>

#include "platform/threads.h"

class HostThread {
  public:
    explicit HostThread(std::function<void()> body) : body_(std::move(body)) {}
    HANDLE handle = nullptr;
    static unsigned __stdcall run(void* self) {
        static_cast<HostThread*>(self)->body_();
        return 0;
    }

  private:
    std::function<void()> body_;
};

void HostThreadJoiner::operator()(HostThread* thread) const {
    WaitForSingleObject(thread->handle, INFINITE);
    // A handle from _beginthreadex stays open after the thread ends until it is closed here.
    CloseHandle(thread->handle);
    delete thread;
}

HostThreadPointer start_host_thread(std::function<void()> body, std::size_t stack_bytes) {
    std::unique_ptr<HostThread> thread(new (std::nothrow) HostThread(std::move(body)));
    if (!thread) {
        return nullptr;
    }
    // The size reserved, not committed up front.
    const std::uintptr_t handle =
        _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), HostThread::run, thread.get(),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        return nullptr;
    }
    // The thread may already be running by now; that does no harm, since run reads only body_, and
    // the handle is used only by the joiner.
    thread->handle = reinterpret_cast<HANDLE>(handle);
    return HostThreadPointer(thread.release());
}

// Windows' heap takes no address space for each thread.
void share_one_heap_among_threads() {}
