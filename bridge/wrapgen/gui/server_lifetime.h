// How long the server process lives: while objects or class-object locks exist. Each holds
// one process reference; the last release ends the wait of the program's main thread.
#pragma once

#include <windows.h>

namespace wrapgenui {

class ServerReference {
public:
    ServerReference();
    ~ServerReference();
    ServerReference(const ServerReference&) = delete;
    ServerReference& operator=(const ServerReference&) = delete;
};

void AddServerReference();
void ReleaseServerReference();

// Returns once the last reference is released.
void WaitForLastRelease();

// The class object of Wrapgen.Generator, registered for local clients (multiple use).
HRESULT RegisterClassObjects(DWORD& cookie);

}  // namespace wrapgenui
