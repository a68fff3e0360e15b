// Conversions between Java strings and BSTRs, task-memory UTF-16 texts, GUID texts and
// ANSI texts.
#include <cstring>
#include <string>
#include <vector>

#include <zq/bstr.h>
#include <zq/jni/utf_chars.h>
#include <zq/task_memory.h>
#include <zq/messages.h>

#include "core/runtime.h"
#include "jni/failures.h"

namespace nativeinvoke {

RPC_STATUS javaStringToUuid(JNIEnv* env, jstring text, GUID* out) {
    if (text == nullptr) {  // as UuidFromStringA of a null text: the nil UUID
        *out = GUID_NULL;
        return RPC_S_OK;
    }
    // The usual 36-character text is read into the stack; a character beyond ASCII cannot
    // be part of a UUID text, so it stands for itself as '?'.
    constexpr jsize kUuidLength = 36;
    if (env->GetStringLength(text) == kUuidLength) {
        jchar wide[kUuidLength];
        env->GetStringRegion(text, 0, kUuidLength, wide);
        char narrow[kUuidLength + 1];
        for (jsize i = 0; i < kUuidLength; ++i) narrow[i] = wide[i] != 0 && wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
        narrow[kUuidLength] = '\0';
        return UuidFromStringA(reinterpret_cast<RPC_CSTR>(narrow), out);
    }
    zq::jni::UtfChars chars(env, text);
    if (!chars) return RPC_S_INVALID_STRING_UUID;
    return UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(chars.c_str())), out);
}

bool parseUuid(JNIEnv* env, jstring text, GUID* out) {
    return checkWin32Status("javaStringToUuid", env, javaStringToUuid(env, text, out)) == 0;
}

jstring uuidToJavaString(JNIEnv* env, const GUID* uuid) {
    RPC_CSTR text = nullptr;
    RPC_STATUS status = UuidToStringA(const_cast<GUID*>(uuid), &text);  // mingw declares it non-const
    if (checkWin32Status("UuidToStringA", env, static_cast<uint32_t>(status)) != 0) return nullptr;
    jstring result = env->NewStringUTF(reinterpret_cast<const char*>(text));
    RpcStringFreeA(&text);
    return result;
}

BSTR javaStringToBstr(JNIEnv* env, jstring text) {
    if (text == nullptr) return nullptr;  // a null BSTR is the empty text
    jsize length = env->GetStringLength(text);
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (result != nullptr) env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(result));
    return result;
}

jstring bstrToJavaString(JNIEnv* env, BSTR text, bool free) {
    zq::Bstr owned(free ? text : nullptr);  // freed on the way out when asked
    jstring result = env->NewString(reinterpret_cast<const jchar*>(text != nullptr ? text : OLESTR("")),
                                    static_cast<jsize>(SysStringLen(text)));
    return result;
}

LPWSTR javaStringToWide(JNIEnv* env, jstring text) {
    if (text == nullptr) return nullptr;
    jsize length = env->GetStringLength(text);
    auto* result = static_cast<LPWSTR>(CoTaskMemAlloc((static_cast<size_t>(length) + 1) * sizeof(WCHAR)));
    if (result == nullptr) return nullptr;
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(result));
    result[length] = 0;
    return result;
}

jstring wideToJavaString(JNIEnv* env, LPCWSTR text, bool free) {
    zq::TaskMemString owned(free ? const_cast<LPWSTR>(text) : nullptr);  // freed on the way out when asked
    size_t length = 0;
    if (text != nullptr)
        while (text[length] != 0) ++length;
    jstring result = env->NewString(reinterpret_cast<const jchar*>(text != nullptr ? text : OLESTR("")),
                                    static_cast<jsize>(length));
    return result;
}

jstring ansiToJavaString(JNIEnv* env, const char* text) {
    // Bytes of the ANSI code page (1252 for the texts of this library) as UTF-16; the
    // JVM's modified UTF-8 would refuse bytes above 0x7f.
    std::vector<jchar> chars;
    for (const char* p = text; *p; ++p) chars.push_back(static_cast<unsigned char>(*p));
    jchar none = 0;
    return env->NewString(chars.empty() ? &none : chars.data(), static_cast<jsize>(chars.size()));
}

std::string numberedText(UINT id) { return zq::loadText(runtime.resourceLibrary, id); }

}  // namespace nativeinvoke
