// Owner of one BSTR.
#pragma once

#include <windows.h>

#include <string>

#include "unique_resource.h"

namespace zq {

inline void freeBstr(BSTR s) { SysFreeString(s); }

class Bstr : public UniqueResource<BSTR, freeBstr> {
public:
    using UniqueResource::UniqueResource;
    // SysAllocString gives null for null text or when memory runs out, so the result can be empty.
    static Bstr fromText(const OLECHAR* text) { return Bstr(SysAllocString(text)); }
    static Bstr fromText(const OLECHAR* text, UINT length) { return Bstr(SysAllocStringLen(text, length)); }
    UINT length() const { return SysStringLen(get()); }
    // Copies by the stored length, so embedded null characters survive; a null BSTR reads as
    // empty.
    std::basic_string<OLECHAR> text() const {
        return get() != nullptr ? std::basic_string<OLECHAR>(get(), length()) : std::basic_string<OLECHAR>();
    }
};

}  // namespace zq
