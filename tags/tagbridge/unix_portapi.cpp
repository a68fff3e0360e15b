// Unix port layer of the bridge: Win32 loader names over dlopen, and _ltoa.
#if defined(ZQUNIX)

#include "unix_portapi.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace zqx_port {

// Lets code written against the Win32 loader names run on dlopen, dlsym and dlclose, and formats
// integers as text. Loading tries the name as given and only then the form with its extension
// rewritten here. No state is kept between calls.
bool rewriteWindowsExtension(const char* name, char (&out)[1024]) {
    size_t length = std::strlen(name);
    if (length > sizeof out - 1) return false;  // a cut name would open some other file
    std::memcpy(out, name, length + 1);
    // Only the last dot counts, and the case must be all upper or all lower: "Dll" is not
    // rewritten.
    char* dot = std::strrchr(out, '.');
    if (dot == nullptr) return false;
#if defined(__APPLE__)
    const char* upper = "DYNLIB";
    const char* lower = "dynlib";
#else
    const char* upper = "SO";
    const char* lower = "so";
#endif
    const char* replacement = std::strcmp(dot + 1, "DLL") == 0   ? upper
                              : std::strcmp(dot + 1, "dll") == 0 ? lower
                                                                 : nullptr;
    if (replacement == nullptr) return false;
    // The stem includes the dot: "mytag.dll" has a stem of 6, and "so" makes it "mytag.so", 8
    // characters. The length is checked again because "dynlib" is longer than "dll".
    size_t stem = static_cast<size_t>(dot + 1 - out);
    if (stem + std::strlen(replacement) > sizeof out - 1) return false;
    std::strcpy(dot + 1, replacement);
    return true;
}

}  // namespace zqx_port

void* LoadLibrary(const char* name) { return LoadLibraryEx(name, nullptr, 0); }

void* LoadLibraryEx(const char* name, void*, unsigned int) {
    if (void* handle = dlopen(name, RTLD_LAZY)) return handle;
    char rewritten[1024];
    if (!zqx_port::rewriteWindowsExtension(name, rewritten)) return nullptr;
    return dlopen(rewritten, RTLD_LAZY);
}

// dlclose returns 0 on success, the reverse of the Win32 result.
bool FreeLibrary(void* handle) { return dlclose(handle) == 0; }

void* GetProcAddress(void* handle, const char* name) { return dlsym(handle, name); }

char* _ltoa(long value, char* buffer, int base) {
    if (base < 2 || base > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    if (base == 16 || base == 8) {
        // Negative values print as unsigned int: with 32 bits, -1 is "ffffffff", or "37777777777"
        // in octal, whose 11 digits and terminator fill the 12 bytes.
        std::snprintf(buffer, 12, base == 16 ? "%x" : "%o", static_cast<unsigned int>(value));
        return buffer;
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Subtracting as unsigned avoids the overflow that negating the smallest long would cause.
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    char reversed[32];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse: -42 in base 10 collects "24"
    // and ends as "-42". Testing after the first digit makes zero print "0".
    do {
        reversed[n++] = digits[magnitude % static_cast<unsigned long>(base)];
        magnitude /= static_cast<unsigned long>(base);
    } while (magnitude != 0 && n < 32);
    char* p = buffer;
    if (value < 0 && base == 10) *p++ = '-';
    while (n > 0) *p++ = reversed[--n];
    *p = '\0';
    return buffer;
}

#endif  // ZQUNIX
