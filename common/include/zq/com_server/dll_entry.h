// The Linux loader calls no DllMain: a library of this system that has one names it
// with ZQ_DLL_ENTRY_POINT(DllMain) in one of its sources, and gets the process attach
// and detach notifications from its constructor and destructor (no thread ones).
#pragma once

#include <windows.h>

#ifdef _WIN32
#define ZQ_DLL_ENTRY_POINT(entry)
#else
#define ZQ_DLL_ENTRY_POINT(entry)                                                                             \
    namespace {                                                                                               \
    HINSTANCE zqThisModule() {                                                                                \
        HMODULE module = nullptr;                                                                             \
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, \
                           reinterpret_cast<LPCSTR>(&zqThisModule), &module);                                 \
        return module;                                                                                        \
    }                                                                                                         \
    __attribute__((constructor)) void zqProcessAttach() { entry(zqThisModule(), DLL_PROCESS_ATTACH, nullptr); } \
    __attribute__((destructor)) void zqProcessDetach() { entry(zqThisModule(), DLL_PROCESS_DETACH, nullptr); }  \
    }
#endif
