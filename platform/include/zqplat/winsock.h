// Windows Sockets start-up and host-name resolution, for the Linux build. The resolver
// calls (gethostbyname, gethostname, inet_ntoa, inet_addr) have the same names and
// shapes in both systems and come from the C library here.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include "errors.h"

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

// The x64 layout: the version words, then the pointer and the two short fields.
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
typedef WSADATA* LPWSADATA;

#define WSAEFAULT 10014L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSAHOST_NOT_FOUND 11001L

typedef struct hostent HOSTENT;
typedef struct hostent* LPHOSTENT;

// Versions 1.0 to 2.2 are served; a higher request gets 2.2, as on Windows.
EXTERN_C int WINAPI WSAStartup(WORD versionRequested, LPWSADATA data);
EXTERN_C int WINAPI WSACleanup();
EXTERN_C int WINAPI WSAGetLastError();
