/*
 * Implements events, threads and waiting on top of pthreads and condition variables. A HANDLE is a
 * counted KernelObject pointer: creating an object yields one reference and CloseHandle drops it.
 * Waiters sleep on the object's condition variable until signal() sets its flag, which an event
 * does on SetEvent and a thread when its routine returns. A running thread holds a second
 * reference, so its object outlives an early CloseHandle.
 */
#include "kernel_objects.h"

#include <pthread.h>

#include <future>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace zqplat {

DWORD KernelObject::wait(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (milliseconds == INFINITE) {
        // The predicate covers both an object signalled before the wait and a spurious wake-up.
        changed_.wait(lock, [this] { return signalled_; });
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return signalled_; })) {
        return WAIT_TIMEOUT;
    }
    // Still under the lock, so one signal of an auto-reset event lets exactly one waiter through.
    consumeSignal();
    return WAIT_OBJECT_0;
}

void KernelObject::signal(bool all) {
    {
        // Setting the flag under the mutex keeps a waiter from missing it between its test and its
        // sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    if (all) {
        changed_.notify_all();
    } else {
        changed_.notify_one();
    }
}

}  // namespace zqplat

using zqplat::Event;
using zqplat::KernelObject;
using zqplat::Thread;

namespace {

// Valid only if the handle was made from a KernelObject pointer, hence the casts to that type
// where handles are returned.
KernelObject* object(HANDLE h) { return static_cast<KernelObject*>(h); }

// Checks the kind of object at run time: SetEvent on a thread's handle fails with
// ERROR_INVALID_HANDLE.
template <typename T>
T* objectAs(HANDLE h) {
    auto* typed = dynamic_cast<T*>(object(h));
    if (typed == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return typed;
}

struct ThreadStart {
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;
    Thread* thread;
    std::promise<DWORD> id;
};

void* runThread(void* arg) {
    auto* owned = static_cast<ThreadStart*>(arg);
    // Copied first, because *owned may be gone as soon as the id is set.
    ThreadStart start{owned->routine, owned->parameter, owned->thread, {}};
    owned->id.set_value(GetCurrentThreadId());  // the creator frees *owned after this
    DWORD code = start.routine(start.parameter);
    // Publishes the exit code and wakes the waiters before the thread gives up its reference,
    // which may delete the object.
    start.thread->finish(code);
    start.thread->release();
    return nullptr;
}

}  // namespace

EXTERN_C HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    if (name != nullptr) {  // named events are not needed by anything in the Linux build
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return static_cast<KernelObject*>(new Event(manualReset != FALSE, initialState != FALSE));
}

EXTERN_C BOOL WINAPI SetEvent(HANDLE h) {
    Event* e = objectAs<Event>(h);
    if (e == nullptr) return FALSE;
    e->set();
    return TRUE;
}

EXTERN_C BOOL WINAPI ResetEvent(HANDLE h) {
    Event* e = objectAs<Event>(h);
    if (e == nullptr) return FALSE;
    e->reset();
    return TRUE;
}

EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD milliseconds) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object(h)->wait(milliseconds);
}

EXTERN_C BOOL WINAPI CloseHandle(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object(h)->release();
    return TRUE;
}

EXTERN_C HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                                    LPVOID parameter, DWORD, LPDWORD threadId) {
    auto* thread = new Thread();
    thread->addRef();  // the running thread's own reference
    auto* start = new ThreadStart{routine, parameter, thread, {}};
    std::future<DWORD> id = start->id.get_future();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins the native thread; callers wait on the Thread object instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) pthread_attr_setstacksize(&attr, stackSize);
    pthread_t native;
    int rc = pthread_create(&native, &attr, runThread, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        // No thread ran, so both its reference and the handle's are dropped here.
        thread->release();
        thread->release();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Blocks until runThread has copied its arguments and reported its id; only then may start be
    // deleted.
    DWORD tid = id.get();
    delete start;
    if (threadId != nullptr) *threadId = tid;
    return static_cast<KernelObject*>(thread);
}

EXTERN_C BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
    Thread* t = objectAs<Thread>(h);
    if (t == nullptr) return FALSE;
    *exitCode = t->exitCode();
    return TRUE;
}

EXTERN_C DWORD WINAPI GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }
EXTERN_C DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
EXTERN_C void WINAPI Sleep(DWORD milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

EXTERN_C DWORD WINAPI GetTickCount() {
    timespec ts{};
    // Monotonic, so setting the clock does not disturb it. The result wraps after 2^32 ms, about
    // 49.7 days.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}
