// Environment references in texts (%NAME%), over the process environment. Names match
// exactly here; Windows ignores their case.
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

// Copies the source with each %NAME% of a set variable replaced by its value, and returns the size
// needed with the terminator, whether or not the text was written.
EXTERN_C DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size) {
    std::string out;
    for (const char* p = source; *p != '\0';) {
        if (*p == '%') {
            const char* close = std::strchr(p + 1, '%');
            if (close != nullptr && close > p + 1) {
                std::string name(p + 1, close);
                if (const char* value = std::getenv(name.c_str())) {
                    out += value;
                    p = close + 1;
                    continue;
                }
            }
        }
        // An unset name or a lone percent sign ends up here. Only one character is copied, so with
        // A unset, %A%B% still expands %B%.
        out += *p++;
    }
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (destination != nullptr && needed <= size) std::memcpy(destination, out.c_str(), needed);
    return needed;
}
