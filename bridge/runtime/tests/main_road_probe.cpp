// Test natives for MainRoadTest: registry set-up, and calls into native objects made the
// way a COM client makes them.
#include <windows.h>
#include <jni.h>

#include <cstring>
#include <string>

#include <zq/bridge_registry.h>
#include <zq/jni/utf_chars.h>
#include <zq/registry_key.h>
#include <zq/variant.h>

#include "counted_unknown.h"
#include "objects/object_refs.h"
#include "core/runtime.h"
#include "convert/variant_conversion.h"
#include <nativeinvoke/thunk_arguments.h>

namespace {

// A null result from UtfChars becomes an empty string, so callers cannot tell it from text that is
// really empty.
std::string text(JNIEnv* env, jstring s) {
    zq::jni::UtfChars chars(env, s);
    return chars ? chars.c_str() : "";
}

// The size is in bytes and goes to the registry as given, so the caller decides whether the
// terminating zero is stored: size() + 1 stores it, size() leaves it out. A null name addresses
// the key's default value. When the key cannot be created or opened, nothing is written.
void setValue(HKEY root, const std::string& path, const char* name, const std::string& value, DWORD size) {
    zq::UniqueHkey key;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) ==
        ERROR_SUCCESS) {
        RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size);
    }
}

// It has static lifetime, so its count carries over from one native call to the next: wrapCounted
// adds to it and countedReferences reads it.
CountedUnknown counted;  // a native object whose references the test reads

// Java carries the address as a 64-bit jlong; the step through intptr_t brings it to pointer width
// in a 32-bit build. No reference is added, so the caller must keep the object alive.
IUnknown* object(jlong address) { return reinterpret_cast<IUnknown*>(static_cast<intptr_t>(address)); }

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_zq_braxonia_MainRoadProbe_registerInprocServer(JNIEnv* env, jclass, jstring clsid,
                                                                         jstring module) {
    std::string key = "CLSID\\" + text(env, clsid) + "\\InprocServer32";
    std::string path = text(env, module);
    // The null name makes the module path the key's default value, which is where COM looks for
    // the server's file.
    setValue(HKEY_CLASSES_ROOT, key, nullptr, path, static_cast<DWORD>(path.size() + 1));
    // Four characters and the terminating zero make the 5 bytes.
    setValue(HKEY_CLASSES_ROOT, key, "ThreadingModel", "Both", 5);
}

JNIEXPORT void JNICALL Java_zq_braxonia_MainRoadProbe_createJvmKey(JNIEnv* env, jclass, jstring jvm,
                                                                 jstring manualDetach) {
    std::string value = text(env, manualDetach);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath(text(env, jvm)).c_str());  // left by an earlier run
    // Here the terminator is left out: "yes" is stored as 3 bytes and an empty string as a value
    // of size 0.
    setValue(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath(text(env, jvm)), zq::bridge::manualDetachValue, value,
             static_cast<DWORD>(value.size()));
}

JNIEXPORT jstring JNICALL Java_zq_braxonia_MainRoadProbe_readJvmValue(JNIEnv* env, jclass, jstring jvm,
                                                                    jstring name) {
    zq::UniqueHkey key;
    char buffer[4096] = {};
    // One byte is held back from the query, so the zeroed buffer still ends in a zero when the
    // stored text has no terminator.
    DWORD size = sizeof buffer - 1;
    // The query runs only after the open has succeeded; a failure of either gives the same
    // "<missing>", which a test can tell from an empty value.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath(text(env, jvm)).c_str(), 0, KEY_READ, key.put()) !=
            ERROR_SUCCESS ||
        RegQueryValueExA(key.get(), text(env, name).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS) {
        return env->NewStringUTF("<missing>");
    }
    return env->NewStringUTF(buffer);
}

JNIEXPORT jint JNICALL Java_zq_braxonia_MainRoadProbe_queryInterface(JNIEnv* env, jclass, jlong address, jstring iid) {
    GUID g{};
    // The temporary string lives until the end of this full expression, so the pointer stays valid
    // for the whole call.
    UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(text(env, iid).c_str())), &g);
    void* out = nullptr;
    HRESULT hr = object(address)->QueryInterface(g, &out);
    // A successful QueryInterface adds a reference; it is given back here, so the probe leaves the
    // object's count as it found it.
    if (out != nullptr) static_cast<IUnknown*>(out)->Release();
    return hr;
}

JNIEXPORT jint JNICALL Java_zq_braxonia_MainRoadProbe_addRef(JNIEnv*, jclass, jlong address) {
    return static_cast<jint>(object(address)->AddRef());
}

// Once this returns 0 the address must not be used again by the other natives.
JNIEXPORT jint JNICALL Java_zq_braxonia_MainRoadProbe_release(JNIEnv*, jclass, jlong address) {
    return static_cast<jint>(object(address)->Release());
}

// Integers and floating-point values alternate so that a wrong argument position shows up. On x64
// Windows the object, 1, 2.5 and 3 travel in registers and 4.5f, 5, 6.25 and 7 on the stack. The
// slot must hold a method of exactly this signature.
JNIEXPORT jint JNICALL Java_zq_braxonia_MainRoadProbe_callMixed(JNIEnv*, jclass, jlong address, jint slot) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, int64_t, double, int32_t, float, int64_t, double, int64_t);
    IUnknown* target = object(address);
    // A COM object begins with the pointer to its method table. Slots 0 to 2 belong to IUnknown,
    // so an interface's own methods start at 3 or later.
    auto table = *reinterpret_cast<void* const* const*>(target);
    return reinterpret_cast<Fn>(table[slot])(target, 1, 2.5, 3, 4.5f, 5, 6.25, 7);
}

// Each character of kinds reads one argument: 'd' a double, 'f' a float, anything else a word. The
// reader moves forward with each read, so the characters must follow the order of the arguments at
// the cursor.
JNIEXPORT jlongArray JNICALL Java_zq_braxonia_MainRoadProbe_readArguments(JNIEnv* env, jclass, jlong cursor,
                                                                        jstring kinds) {
    std::string script = text(env, kinds);
    zq::bridge::ThunkArgumentReader reader(reinterpret_cast<void**>(static_cast<intptr_t>(cursor)));
    jlongArray out = env->NewLongArray(static_cast<jsize>(script.size()));
    // A null array means the allocation failed and an exception is pending, so nothing more is
    // read or stored.
    for (size_t i = 0; i < script.size() && out != nullptr; ++i) {
        jlong bits = 0;
        if (script[i] == 'd') {
            double d = reader.nextDouble();
            // The bits are copied, not converted, so Java can compare them exactly: 2.5 arrives as
            // 0x4004000000000000.
            std::memcpy(&bits, &d, sizeof d);
        } else if (script[i] == 'f') {
            float f = reader.nextFloat();
            int32_t b;
            std::memcpy(&b, &f, sizeof f);
            // The widening extends the sign: 4.5f arrives as 0x40900000, but -1.0f as
            // 0xFFFFFFFFBF800000. Java gets the float's bits back by narrowing to int.
            bits = b;
        } else {
            bits = static_cast<jlong>(reader.nextWord() & 0xFFFFFFFFu);  // the test passes small values
        }
        env->SetLongArrayRegion(out, static_cast<jsize>(i), 1, &bits);
    }
    return out;
}

JNIEXPORT jstring JNICALL Java_zq_braxonia_MainRoadProbe_errorInfo(JNIEnv* env, jclass) {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return env->NewStringUTF("<none>");
    BSTR source = nullptr, description = nullptr;
    info->GetSource(&source);
    info->GetDescription(&description);
    std::u16string joined;
    // The length comes from the BSTR itself, so zeros inside the text are kept. The separator is
    // written even when both parts are null, which gives "|".
    if (source != nullptr) joined.append(reinterpret_cast<const char16_t*>(source), SysStringLen(source));
    joined += u'|';
    if (description != nullptr) {
        joined.append(reinterpret_cast<const char16_t*>(description), SysStringLen(description));
    }
    // SysFreeString accepts null, so parts that were not supplied need no check.
    SysFreeString(source);
    SysFreeString(description);
    info->Release();
    return env->NewString(reinterpret_cast<const jchar*>(joined.data()), static_cast<jsize>(joined.size()));
}

JNIEXPORT jobject JNICALL Java_zq_braxonia_MainRoadProbe_wrapCounted(JNIEnv* env, jclass, jclass wrapperClass) {
    IUnknown* holder = &counted;
    counted.AddRef();  // the reference the wrapper takes over
    IID iid = IID_IUnknown;
    return nativeinvoke::interfaceToJavaWrapper(env, &holder, &iid, nullptr, wrapperClass, true);
}

JNIEXPORT jint JNICALL Java_zq_braxonia_MainRoadProbe_countedReferences(JNIEnv*, jclass) {
    return static_cast<jint>(counted.refs);
}

JNIEXPORT void JNICALL Java_zq_braxonia_MainRoadProbe_useSystemObjrefMoniker(JNIEnv*, jclass, jboolean present) {
    // Initialised on the first call, before the line below can replace the pointer, so a later
    // call with true can restore it. The runtime must therefore be set up before the first call.
    // The change applies to the whole process until the next call.
    static const FARPROC system = nativeinvoke::runtime.createObjrefMoniker;
    nativeinvoke::runtime.createObjrefMoniker = present ? system : nullptr;
}

JNIEXPORT jstring JNICALL Java_zq_braxonia_MainRoadProbe_toVariant(JNIEnv* env, jclass, jobject value) {
    zq::Variant target;
    // The target starts as the short 17, so a conversion that leaves it untouched shows as "2:17".
    target.get()->vt = VT_I2;
    target.get()->iVal = 17;
    nativeinvoke::javaVariantToVariant(env, value, target.get());
    // The pending exception is raised in Java once this returns, so the null is not seen as a
    // result.
    if (env->ExceptionCheck()) return nullptr;
    const VARIANT& v = *target.get();
    // The text is the type number, a colon and the value: a VT_I4 of 5 gives "3:5", VARIANT_TRUE
    // gives "11:-1", a double 2.5 gives "5:2.500000" and a three-letter string "8:3 units". Other
    // types show their number with "?".
    std::string shown = std::to_string(v.vt) + ":";
    switch (v.vt) {
    case VT_I2: shown += std::to_string(v.iVal); break;
    case VT_I4: shown += std::to_string(v.lVal); break;
    case VT_R8: shown += std::to_string(v.dblVal); break;
    case VT_BOOL: shown += std::to_string(v.boolVal); break;
    case VT_BSTR: shown += std::to_string(SysStringLen(v.bstrVal)) + " units"; break;
    default: shown += "?"; break;
    }
    return env->NewStringUTF(shown.c_str());
}

}  // extern "C"
