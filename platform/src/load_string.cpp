// Numbered texts from the string table of a resource library mapped as data.
#include <algorithm>
#include <cstring>

#include <windows.h>

#include "ansi_code_page.h"
#include "data_modules.h"

// Returns the number of characters without the terminator, or 0 with the last error set if the
// text is not found.
EXTERN_C int WINAPI LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
    auto text = zqplat::detail::findString(module, id);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        if (buffer != nullptr && size > 0) buffer[0] = 0;
        return 0;
    }
    if (buffer == nullptr) return 0;
    // Here buffer is really the address of a pointer variable, which receives the text's location;
    // nothing is copied.
    if (size == 0) {  // the caller asks for the read-only text itself
        *reinterpret_cast<const void**>(buffer) = text->at;
        return static_cast<int>(text->length);
    }
    // One place is kept for the terminator: a text of 10 characters with size 4 gives 3.
    size_t n = std::min(text->length, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text->at, n * sizeof(WCHAR));
    buffer[n] = 0;
    return static_cast<int>(n);
}

EXTERN_C int WINAPI LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    // Size 0 is refused here, unlike in LoadStringW.
    if (buffer == nullptr || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto text = zqplat::detail::findString(module, id);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        buffer[0] = '\0';
        return 0;
    }
    std::string ansi = zqplat::detail::toAnsi(text->text());
    // The limit applies to the converted text, so it counts bytes.
    size_t n = std::min(ansi.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, ansi.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
