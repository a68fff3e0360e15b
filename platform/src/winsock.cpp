// Windows Sockets start-up: counted like Windows' so WSACleanup pairs with WSAStartup.
#include <winsock2.h>

#include <atomic>
#include <cstring>

namespace {
std::atomic<int> startups{0};
// Kept per thread; WSAStartup returns its errors directly instead of storing them here.
thread_local int lastError = 0;
}  // namespace

EXTERN_C int WINAPI WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (data == nullptr) return WSAEFAULT;
    BYTE major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
    std::memset(data, 0, sizeof *data);
    data->wHighVersion = MAKEWORD(2, 2);
    if (major < 1) {
        data->wVersion = MAKEWORD(2, 2);
        return WSAVERNOTSUPPORTED;
    }
    // The low byte is the major version: a request for 1.1 is granted as 1.1, while 3.0 comes back
    // as 2.2.
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : versionRequested;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    startups++;
    return 0;
}

EXTERN_C int WINAPI WSACleanup() {
    int current = startups.load();
    // A failed exchange reloads current, so the zero check is repeated and parallel cleanups
    // cannot push the count below zero.
    while (current > 0 && !startups.compare_exchange_weak(current, current - 1)) {
    }
    if (current <= 0) {
        lastError = WSANOTINITIALISED;
        return -1;
    }
    return 0;
}

EXTERN_C int WINAPI WSAGetLastError() { return lastError; }
