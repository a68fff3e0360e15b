// BSTR: a 4-byte byte count, the characters, then a 16-bit terminator.
// The pointer handed out points at the first character.
#include <cstring>
#include <limits>

#include <windows.h>

namespace {

// Creates, resizes, measures and frees length-prefixed strings in task memory. The allocating
// functions end in allocateBytes, which hides the prefix in front of the returned pointer; blockOf
// steps back to it for freeing and measuring. Lengths come from the prefix, so embedded zeros are
// kept.
constexpr size_t prefixSize = sizeof(DWORD);

BSTR allocateBytes(const void* data, UINT byteLength) {
    // Room for the prefix, the bytes and a two-byte terminator (odd byte counts too).
    if (byteLength > std::numeric_limits<UINT>::max() - prefixSize - sizeof(OLECHAR) - 1) return nullptr;
    // One byte more than prefix and terminator need: with 3 bytes of data, the 16-bit unit at
    // offset 2 holds the last byte, and the zero unit follows at offsets 4 and 5.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(prefixSize + byteLength + sizeof(OLECHAR) + 1));
    if (block == nullptr) return nullptr;
    DWORD length = byteLength;
    std::memcpy(block, &length, prefixSize);
    BYTE* text = block + prefixSize;
    // Without data the characters stay uninitialised for the caller to fill in; length and
    // terminator are already set.
    if (data != nullptr) {
        std::memcpy(text, data, byteLength);
    }
    text[byteLength] = 0;
    text[byteLength + 1] = 0;
    text[byteLength + 2] = 0;
    return reinterpret_cast<BSTR>(text);
}

// Valid just for non-null pointers from allocateBytes, so callers test for null first.
BYTE* blockOf(BSTR bstr) { return reinterpret_cast<BYTE*>(bstr) - prefixSize; }

size_t textLength(const OLECHAR* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

EXTERN_C BSTR WINAPI SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(textLength(text)));
}

EXTERN_C BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length) {
    // Keeps the multiplication from wrapping: 2147483648 characters would become 0 bytes.
    if (length > std::numeric_limits<UINT>::max() / sizeof(OLECHAR)) return nullptr;
    return allocateBytes(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

// The bytes are copied unchanged, without conversion to wide characters.
EXTERN_C BSTR WINAPI SysAllocStringByteLen(LPCSTR bytes, UINT length) { return allocateBytes(bytes, length); }

EXTERN_C INT WINAPI SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length) {
    BSTR fresh = SysAllocStringLen(text, length);  // text may point into *bstr
    // On failure the old string stays in place and remains the caller's.
    if (fresh == nullptr) return FALSE;
    SysFreeString(*bstr);
    *bstr = fresh;
    return TRUE;
}

EXTERN_C INT WINAPI SysReAllocString(BSTR* bstr, const OLECHAR* text) {
    // Null text produces an allocated empty string, whereas SysAllocString returns null for it.
    return SysReAllocStringLen(bstr, text, text != nullptr ? static_cast<UINT>(textLength(text)) : 0);
}

EXTERN_C void WINAPI SysFreeString(BSTR bstr) {
    if (bstr != nullptr) CoTaskMemFree(blockOf(bstr));
}

EXTERN_C UINT WINAPI SysStringByteLen(BSTR bstr) {
    if (bstr == nullptr) return 0;
    DWORD length;
    std::memcpy(&length, blockOf(bstr), prefixSize);
    return length;
}

// Rounds down for odd byte counts: 5 bytes count as 2 characters.
EXTERN_C UINT WINAPI SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }
