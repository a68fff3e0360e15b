// Security descriptors from their string form. The Linux layer keeps the text as an opaque
// descriptor (LocalFree frees it); the named objects it is given to ignore it.
#pragma once

#include <windows.h>

#define SDDL_REVISION_1 1
EXTERN_C BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                                          PULONG size);
