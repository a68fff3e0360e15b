// IDispatch calls as text, shared by the script recorder (Windows build, under Wine) and
// the replay into Java objects (Linux build):
//   invoke <name> flags=<wFlags> named=<dispid,...|->     a call, then per rgvarg entry:
//   arg <vt in hex> <value>      ("ref <vt> <value>" follows a VT_BYREF|VT_VARIANT entry)
//   => <name>: <hr> result=<vt:value> args=<vt:value,...> exc=<scode> <source>|<description>
// The last form is the answer the caller saw, after the call.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace zq::calltext {

inline std::string hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// ASCII texts as they are, anything else as '?'; NULL as "null".
inline std::string narrow(const OLECHAR* text) {
    if (text == nullptr) return "null";
    std::string out;
    for (; *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

inline std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// "vt:value" of the kinds scripts pass; a by-reference VARIANT as "vt:(vt:value)".
inline std::string describe(const VARIANT& v) {
    std::string out = hex(V_VT(&v)) + ":";
    switch (V_VT(&v)) {
    case VT_EMPTY: return out;
    case VT_I4: return out + std::to_string(V_I4(&v));
    case VT_I2: return out + std::to_string(V_I2(&v));
    case VT_R8: return out + number(V_R8(&v));
    case VT_BOOL: return out + (V_BOOL(&v) ? "true" : "false");
    case VT_BSTR: return out + narrow(V_BSTR(&v));
    case VT_ERROR: return out + hex(static_cast<uint32_t>(V_ERROR(&v)));
    case VT_BYREF | VT_I4: return out + std::to_string(*static_cast<LONG*>(V_BYREF(&v)));
    case VT_BYREF | VT_BSTR: return out + narrow(*static_cast<BSTR*>(V_BYREF(&v)));
    case VT_BYREF | VT_VARIANT: return out + "(" + describe(*V_VARIANTREF(&v)) + ")";
    default: return out + "?";
    }
}

// The value part of an "arg" or "ref" line.
inline std::string value(const VARIANT& v) {
    std::string described = describe(v);
    return described.substr(described.find(':') + 1);
}

// The line a call's answer is written as (without "=> ").
inline std::string answer(const std::string& name, HRESULT hr, const VARIANT& result, const DISPPARAMS& params,
                          const EXCEPINFO& exc) {
    std::string out = name + ": " + hex(static_cast<uint32_t>(hr)) + " result=" + describe(result) + " args=";
    for (UINT i = 0; i < params.cArgs; ++i) out += (i ? "," : "") + describe(params.rgvarg[i]);
    return out + " exc=" + hex(static_cast<uint32_t>(exc.scode)) + " " + narrow(exc.bstrSource) + "|" +
           narrow(exc.bstrDescription);
}

}  // namespace zq::calltext
