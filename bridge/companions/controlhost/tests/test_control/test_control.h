// What the test control records, read by the tests through the control DLL's exports
// (the records are plain data: reading them needs no marshalling between apartments).
#pragma once

#include <windows.h>

// {6B2F4D11-3C1A-4E7B-9A55-0D2E7C9B1F01}
inline constexpr CLSID kTestControlClsid = {
    0x6b2f4d11, 0x3c1a, 0x4e7b, {0x9a, 0x55, 0x0d, 0x2e, 0x7c, 0x9b, 0x1f, 0x01}};
inline constexpr char kTestControlClsidText[] = "{6B2F4D11-3C1A-4E7B-9A55-0D2E7C9B1F01}";

// The four quarters, left to right and top to bottom (COLORREF values).
inline constexpr COLORREF kTestControlQuarters[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                                     RGB(255, 255, 0)};

// Sent to the parent window when the control is activated; the reply is recorded.
inline constexpr UINT kTestControlHello = WM_APP + 24;

struct TestControlRecords {
    LONG created;              // objects made so far
    DWORD creatorThreads[8];   // the thread of each of the first eight
    HWND parent;               // the window the host activated the control in
    HWND window;               // the control's own window
    RECT position;             // its last position in the parent
    SIZEL extent;              // the last extent the host set (HIMETRIC)
    LONG ambientQueries;       // times it asked its site for ambient properties
    HRESULT ambientResult;     // the answer to the last (user mode)
    LRESULT helloReply;        // what the parent answered to kTestControlHello
    HRESULT reentryResult;     // CreateInstance called from the control's thread
    DWORD reentryCookie;
};

// Exports of the control DLL (found with GetProcAddress).
using TestControlRecordsFunction = const TestControlRecords* (*)();
// 1: on activation the control calls the control host's CreateInstance for its own class.
using TestControlSetReentryFunction = void (*)(int on);
