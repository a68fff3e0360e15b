// Processes: CreateProcessA and what a started program reads back (GetStartupInfoA).
// The Linux layer never runs a command line through a shell: the first token (quoted or
// up to the first blank) names the program, and the whole line becomes its arguments by
// the Windows C runtime's rules. A name without "/" is looked for beside the calling
// program, in the current folder and along PATH. Windows' guessing of unquoted program
// paths with blanks ("C:\Program Files\..." tried piece by piece) is not imitated: quote
// such a path. The start-up information's show-window state and title reach the child's
// GetStartupInfoA; the environment block and most creation flags are not supported.
#pragma once

#include "kernel.h"

#define STARTF_USESHOWWINDOW 0x00000001
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3

#define CREATE_NEW_CONSOLE 0x00000010

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// The process handle is signalled when the process ends; the thread handle (its first
// thread) at the same moment. Both hold the exit code (the low 8 bits a Linux process has).
EXTERN_C BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                                    LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                                    LPPROCESS_INFORMATION processInformation);
EXTERN_C BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
EXTERN_C void WINAPI GetStartupInfoA(LPSTARTUPINFOA startupInfo);
