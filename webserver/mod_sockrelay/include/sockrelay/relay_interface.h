// The binary contract between the web-server connector (the host) and the relay: the
// interface table returned by proxy_init, the three callbacks and the host's send function.
// In the 32-bit Windows build every pointer is 32 bits and every function is stdcall; the
// Linux build keeps the field order with native pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define ZQ_RELAY_CALL __stdcall
#else
#define ZQ_RELAY_CALL
#endif

namespace sockrelay {

using OpenCallback = void*(ZQ_RELAY_CALL*)(void* hostContext, void* unused);
using MessageCallback = int(ZQ_RELAY_CALL*)(void* handle, void* unused1, void* unused2, const char* data,
                                            int length);
using CloseCallback = int(ZQ_RELAY_CALL*)(void* handle, void* unused);
// send(context, 0, text, length): the host writes one text message to its browser connection.
using HostSendFunction = int(ZQ_RELAY_CALL*)(void* context, int zero, const char* text, int length);

// The only field of the host's connection context the relay reads.
constexpr std::size_t kHostSendOffset = 36;

struct RelayInterface {
    std::uint32_t size;
    std::uint32_t reserved0;
    char* modulePath;  // stored by the host before the first open: the relay library's full path
    std::uintptr_t reserved1;
    OpenCallback onOpen;
    MessageCallback onMessage;
    CloseCallback onClose;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(RelayInterface) == 28);
static_assert(offsetof(RelayInterface, modulePath) == 8);
static_assert(offsetof(RelayInterface, onOpen) == 16);
static_assert(offsetof(RelayInterface, onClose) == 24);
#endif

// The export's name as the host looks it up.
#if defined(_WIN32) && !defined(_WIN64)
constexpr const char* kInitExport = "_proxy_init@0";
#else
constexpr const char* kInitExport = "proxy_init";
#endif
using InitFunction = RelayInterface*(ZQ_RELAY_CALL*)();

}  // namespace sockrelay
