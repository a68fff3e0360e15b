#include <windows.h>

#include "wrapgen/settings.h"

namespace wrapgen {

std::string DefaultDocumentOf(HMODULE library) {
    if (library == nullptr) return {};
    HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(7009), "RT_XML");
    HGLOBAL loaded = found != nullptr ? LoadResource(library, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    return data != nullptr ? std::string(static_cast<const char*>(data), SizeofResource(library, found)) : std::string();
}

}  // namespace wrapgen
