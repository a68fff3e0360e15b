#include "sta_thread.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <zq/module.h>

namespace zq::controlhost {
namespace {

struct StaRequest {
    RequestKind kind;
    void* record;
};

// What the host thread runs for each kind, walked by kind number.
using RequestRunner = void (*)(const ControlHosting&, void* record);
template <typename Record, void (*Run)(const ControlHosting&, Record&)>
void runRecord(const ControlHosting& hosting, void* record) {
    Run(hosting, *static_cast<Record*>(record));
}
constexpr RequestRunner kRunners[] = {
    runRecord<CreateControlRequest, createControlOnSta>,
    runRecord<CreateInstanceRequest, createInstanceOnSta>,
    runRecord<AttachControlRequest, attachControlOnSta>,
};

// A queued request and the event its caller waits on.
struct QueuedRequest {
    StaRequest request;
    HANDLE done;
};

std::atomic<DWORD> staThreadId{0};
std::mutex startLock;
std::mutex queueLock;
std::vector<QueuedRequest> queue;
HANDLE wakeEvent = nullptr;  // auto-reset; lives as long as the process
ControlHosting hosting;

constexpr SIZE_T kStackReserve = 4000000;

struct StartRecord {
    HANDLE started;
    bool ok = false;
};

void runRequest(const StaRequest& request) {
    auto kind = static_cast<size_t>(request.kind);
    if (kind < sizeof kRunners / sizeof kRunners[0]) kRunners[kind](hosting, request.record);
}

void runQueued() {
    // The batch is taken out of the queue before it runs: a request may send messages
    // to its caller's windows, and callers that queue meanwhile must not wait on a lock.
    std::vector<QueuedRequest> batch;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        batch.swap(queue);
    }
    for (const QueuedRequest& queued : batch) {
        runRequest(queued.request);
        SetEvent(queued.done);
    }
}

DWORD WINAPI staThreadProc(void* argument) {
    auto* start = static_cast<StartRecord*>(argument);
    if (FAILED(CoInitialize(nullptr))) {
        SetEvent(start->started);
        return 1;
    }
    if (!loadControlHosting(hosting) || !hosting.winInit()) {
        CoUninitialize();
        SetEvent(start->started);
        return 1;
    }
    start->ok = true;
    SetEvent(start->started);  // start is gone from here on
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (MsgWaitForMultipleObjects(1, &wakeEvent, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) runQueued();
    }
}

// The host thread's id, 0 when it could not be started (a later call tries again).
DWORD ensureStaThread() {
    DWORD id = staThreadId.load();
    if (id != 0) return id;
    std::lock_guard<std::mutex> lock(startLock);
    id = staThreadId.load();
    if (id != 0 || wakeEvent == nullptr) return id;
    UniqueHandle started(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!started) return 0;
    StartRecord start{started.get()};
    UniqueHandle thread(CreateThread(nullptr, kStackReserve, staThreadProc, &start,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, &id));
    if (!thread) return 0;  // never wait for a thread that does not exist
    WaitForSingleObject(started.get(), INFINITE);
    if (!start.ok) {
        WaitForSingleObject(thread.get(), INFINITE);
        return 0;
    }
    staThreadId.store(id);
    return id;
}

// Waits for the host thread to finish a request. Messages sent to this thread's windows
// are delivered meanwhile, so a control that creates or sends to a child of the caller's
// window does not wait for a caller that waits for it. Posted messages stay queued.
void waitServingSentMessages(HANDLE done) {
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

template <typename Record>
bool run(RequestKind kind, Record& record) {
    DWORD id = ensureStaThread();
    if (id == 0) return false;
    StaRequest request{kind, &record};
    if (GetCurrentThreadId() == id) {
        runRequest(request);  // a control calling back while it is created
        return true;
    }
    UniqueHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done) return false;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        queue.push_back({request, done.get()});
    }
    SetEvent(wakeEvent);
    waitServingSentMessages(done.get());
    return true;
}

}  // namespace

bool initializeStaThread() {
    wakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return wakeEvent != nullptr;
}

bool runOnSta(CreateControlRequest& request) { return run(RequestKind::createControl, request); }
bool runOnSta(CreateInstanceRequest& request) { return run(RequestKind::createInstance, request); }
bool runOnSta(AttachControlRequest& request) { return run(RequestKind::attachControl, request); }

}  // namespace zq::controlhost
