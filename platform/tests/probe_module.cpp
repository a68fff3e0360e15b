// A module for the loader cases: one exported function.
#include <windows.h>

EXTERN_C __declspec(dllexport) int WINAPI zq_probe_answer() { return 42; }
