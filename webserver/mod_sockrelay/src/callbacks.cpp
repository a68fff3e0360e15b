// The library's export and the three callbacks the host calls.
#include <apr_time.h>

#include <mutex>

#include "relay.h"
#include "sockrelay/relay_interface.h"

using sockrelay::Connection;
using sockrelay::RelayInterface;
using sockrelay::TheRelay;

namespace {

void* ZQ_RELAY_CALL OnSocketOpen(void* hostContext, void*);
int ZQ_RELAY_CALL OnSocketMessage(void* handle, void*, void*, const char* data, int length);
int ZQ_RELAY_CALL OnSocketClose(void* handle, void*);

RelayInterface g_interface = {sizeof(RelayInterface), 0, nullptr, 0, OnSocketOpen, OnSocketMessage, OnSocketClose};

void* ZQ_RELAY_CALL OnSocketOpen(void* hostContext, void*) {
    // The first open starts the relay; opens that come meanwhile wait for it, not for the pause.
    static std::once_flag started;
    bool first = false;
    std::call_once(started, [&first] {
        first = true;
        TheRelay().InitRelay(g_interface.modulePath);
    });
    if (first) apr_sleep(apr_time_from_msec(TheRelay().Config().firstOpenWaitMs));
    return TheRelay().Open(hostContext);
}

int ZQ_RELAY_CALL OnSocketMessage(void* handle, void*, void*, const char* data, int length) {
    if (length < 0) length = 0;
    TheRelay().Message(static_cast<Connection*>(handle), data, static_cast<std::size_t>(length));
    return 0;
}

int ZQ_RELAY_CALL OnSocketClose(void* handle, void*) {
    TheRelay().Close(static_cast<Connection*>(handle));
    return 0;
}

}  // namespace

extern "C" {
#ifdef _WIN32
// Exported through mod_sockrelay.def under its decorated name.
RelayInterface* ZQ_RELAY_CALL proxy_init(void) { return &g_interface; }
#else
__attribute__((visibility("default"))) RelayInterface* proxy_init(void) { return &g_interface; }
#endif
}
