// Thread-end notifications through a thread_local object: its destructor runs as the
// thread ends, before the pthread key destructors (the JVM's among them).
#include <algorithm>
#include <vector>

#include <zqplat/thread_end.h>

namespace {

struct ThreadEndHandlers {
    std::vector<zqplat::ThreadEndHandler> handlers;
    ~ThreadEndHandlers() {
        for (zqplat::ThreadEndHandler h : handlers) h();
    }
};

thread_local ThreadEndHandlers threadEnd;

}  // namespace

namespace zqplat {

void callOnThreadEnd(ThreadEndHandler handler) {
    auto& hs = threadEnd.handlers;
    if (std::find(hs.begin(), hs.end(), handler) == hs.end()) hs.push_back(handler);
}

}  // namespace zqplat
