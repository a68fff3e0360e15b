// GUID text forms: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" for COM, and the RPC
// runtime's lower-case form without braces. Random GUIDs are version 4.
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

namespace {

constexpr int braceTextLength = 38;  // without terminator
constexpr int plainTextLength = 36;

// Needs room for 37 characters in out. The first three fields print as whole numbers, Data4 byte
// by byte, with its first two bytes forming the fourth group.
void formatPlain(const GUID& g, char* out, bool upper) {
    const char* pattern = upper ? "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                                : "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
    std::snprintf(out, plainTextLength + 1, pattern, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Takes an int so that a wide character is compared whole: 0x0130 cut to one byte would pass as
// the digit '0'.
int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses the 36 characters of the plain form; text is any character type.
template <typename Char>
bool parsePlain(const Char* text, GUID& g) {
    // Hex digits in each group: 32 in all, giving 16 bytes, and with the four dashes 36
    // characters.
    static constexpr int groups[] = {8, 4, 4, 4, 12};
    uint8_t bytes[16];
    int byte = 0, pos = 0;
    for (int group = 0; group < 5; ++group) {
        if (group > 0 && text[pos++] != '-') return false;
        for (int i = 0; i < groups[group]; i += 2) {
            // The second digit is read only after a valid first one, so a terminator ends the
            // parse before anything behind it is touched.
            int hi = hexValue(text[pos]), lo = hi < 0 ? -1 : hexValue(text[pos + 1]);
            if (lo < 0) return false;
            // The first digit is the high half: "3A" gives 3 << 4 | 10 = 0x3A.
            bytes[byte++] = static_cast<uint8_t>(hi << 4 | lo);
            pos += 2;
        }
    }
    // The text has the highest byte first, so shifts rebuild the numbers whatever the byte order
    // of the machine: 00 00 03 3A becomes 0x0000033A. Nothing is stored in g until the whole text
    // has parsed, so a failure leaves it as it was.
    g.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    g.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    return true;
}

template <typename Char>
size_t length(const Char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

bool hasBracedShape(LPCOLESTR text) {
    // The length is tested first; only then is the index of the closing brace known to lie inside
    // the text.
    return length(text) == braceTextLength && text[0] == '{' && text[braceTextLength - 1] == '}';
}

// Skips the opening brace; parsePlain stops after 36 characters, just before the closing one.
bool parseBraced(LPCOLESTR text, GUID& g) { return hasBracedShape(text) && parsePlain(text + 1, g); }

// The caller owns the text and frees it with CoTaskMemFree.
HRESULT allocateText(REFGUID g, LPOLESTR* text) {
    if (text == nullptr) return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc((braceTextLength + 1) * sizeof(OLECHAR)));
    if (*text == nullptr) return E_OUTOFMEMORY;
    StringFromGUID2(g, *text, braceTextLength + 1);
    return S_OK;
}

}  // namespace

EXTERN_C int WINAPI StringFromGUID2(REFGUID g, LPOLESTR buffer, int size) {
    // The buffer must hold 39 characters, terminator included; a smaller one is left unwritten.
    if (buffer == nullptr || size < braceTextLength + 1) return 0;
    char plain[plainTextLength + 1];
    formatPlain(g, plain, true);
    buffer[0] = '{';
    for (int i = 0; i < plainTextLength; ++i) buffer[i + 1] = static_cast<OLECHAR>(plain[i]);
    buffer[braceTextLength - 1] = '}';
    buffer[braceTextLength] = 0;
    return braceTextLength + 1;
}

EXTERN_C HRESULT WINAPI StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return allocateText(clsid, text); }
EXTERN_C HRESULT WINAPI StringFromIID(REFIID iid, LPOLESTR* text) { return allocateText(iid, text); }

EXTERN_C HRESULT WINAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (clsid == nullptr) return E_INVALIDARG;
    // A null text counts as the null GUID, not as an error.
    if (text == nullptr) {
        *clsid = GUID_NULL;
        return S_OK;
    }
    return parseBraced(text, *clsid) ? S_OK : CO_E_CLASSSTRING;
}

EXTERN_C HRESULT WINAPI IIDFromString(LPCOLESTR text, LPIID iid) {
    if (iid == nullptr) return E_INVALIDARG;
    if (text == nullptr) {
        *iid = GUID_NULL;
        return S_OK;
    }
    // A text of the wrong shape is an invalid argument; bad digits in the right shape are not.
    if (!hasBracedShape(text)) return E_INVALIDARG;
    return parsePlain(text + 1, *iid) ? S_OK : CO_E_IIDSTRING;
}

EXTERN_C RPC_STATUS WINAPI UuidCreate(UUID* uuid) {
    if (getrandom(uuid, sizeof *uuid, 0) != sizeof *uuid) return RPC_S_UUID_LOCAL_ONLY;
    // The top four bits of Data3 hold the version: 0xABCD becomes 0x4BCD.
    uuid->Data3 = static_cast<uint16_t>((uuid->Data3 & 0x0FFF) | 0x4000);
    // The top two bits become binary 10, the variant: 0xFF becomes 0xBF and 0x00 becomes 0x80.
    uuid->Data4[0] = static_cast<uint8_t>((uuid->Data4[0] & 0x3F) | 0x80);
    return RPC_S_OK;
}

EXTERN_C HRESULT WINAPI CoCreateGuid(GUID* guid) {
    if (guid == nullptr) return E_INVALIDARG;
    return UuidCreate(guid) == RPC_S_OK ? S_OK : E_FAIL;
}

EXTERN_C RPC_STATUS WINAPI UuidToStringA(const UUID* uuid, RPC_CSTR* text) {
    // Comes from malloc, so it must go back through RpcStringFreeA, not CoTaskMemFree.
    auto* out = static_cast<char*>(std::malloc(plainTextLength + 1));
    if (out == nullptr) return ERROR_OUTOFMEMORY;
    formatPlain(uuid != nullptr ? *uuid : GUID_NULL, out, false);
    *text = reinterpret_cast<RPC_CSTR>(out);
    return RPC_S_OK;
}

EXTERN_C RPC_STATUS WINAPI UuidFromStringA(RPC_CSTR text, UUID* uuid) {
    if (text == nullptr) {
        *uuid = GUID_NULL;
        return RPC_S_OK;
    }
    auto* chars = reinterpret_cast<const char*>(text);
    GUID parsed;
    // The length test is needed because parsePlain does not look past its 36 characters and would
    // accept trailing text.
    if (std::strlen(chars) != plainTextLength || !parsePlain(chars, parsed)) return RPC_S_INVALID_STRING_UUID;
    *uuid = parsed;
    return RPC_S_OK;
}

EXTERN_C RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR* text) {
    if (text != nullptr) {
        // Clearing the caller's pointer afterwards makes a second call harmless, since free
        // accepts null.
        std::free(*text);
        *text = nullptr;
    }
    return RPC_S_OK;
}
