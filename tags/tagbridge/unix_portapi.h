// The Win32 loader names the dispatch code calls, over the POSIX dynamic loader, for the
// Unix builds of the bridge (selected by ZQUNIX).
#pragma once

#if defined(ZQUNIX)

#define ZQX_PORT_HIDDEN __attribute__((visibility("hidden")))

typedef void* HMODULE;

ZQX_PORT_HIDDEN void* LoadLibrary(const char* name);
// Opens the name lazily; when that fails, once more with a Windows library extension
// rewritten to this platform's (mytag.dll as mytag.so). The last two arguments are ignored.
ZQX_PORT_HIDDEN void* LoadLibraryEx(const char* name, void* reserved, unsigned int flags);
ZQX_PORT_HIDDEN bool FreeLibrary(void* handle);
ZQX_PORT_HIDDEN void* GetProcAddress(void* handle, const char* name);
ZQX_PORT_HIDDEN char* _ltoa(long value, char* buffer, int base);

namespace zqx_port {
// The name with a last extension "dll" or "DLL" rewritten to this platform's, into a buffer
// of 1024 bytes; false when there is no such extension or the name does not fit.
ZQX_PORT_HIDDEN bool rewriteWindowsExtension(const char* name, char (&out)[1024]);
}  // namespace zqx_port

#endif  // ZQUNIX
