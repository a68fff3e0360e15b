// What a COM client of Java objects needs in the Linux build's tests, with no Java of its own:
// the hosted registration tools run as programs (vmregistrarcli, progidbinder), the JDK's JVM
// library where vmregistrarcli looks for one, and late-bound calls through IDispatch. The JVM
// object and the Java classes live in the class path that the registration names.
#pragma once

#include <gtest/gtest.h>
#include <oleauto.h>
#include <windows.h>
#include <zq/bstr.h>
#include <zq/utf8.h>
#include <zq/variant.h>
#include <zq_test/test_paths.h>

#include <cstdint>
#include <string>
#include <vector>

namespace javaclient {

// The folder holding the JDK's JVM library as jvm.dll, as "jvm=<folder>/" names it.
inline std::string jvmFolder() { return ZQ_JVM_FOLDER "/"; }

// The class path of the bridge's Java side and the test classes.
inline std::string classPath() { return ZQ_CLIENT_CLASS_PATH; }

inline std::string hostedFolder() {
    std::string any = zqtest::deliverablePath("BraxMk.dll");
    return any.substr(0, any.find_last_of('/'));
}

// Runs a hosted tool with its arguments (each quoted) and returns its exit code; its output
// goes to this program's.
inline DWORD runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    std::string program = zqtest::deliverablePath(tool);
    std::string command = "\"" + program + "\"";
    for (const std::string& a : arguments) command += " \"" + a + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 0xFFFFFFFFu;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0xFFFFFFFFu;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

inline std::basic_string<OLECHAR> wide(const std::string& text) {
    return std::basic_string<OLECHAR>(text.begin(), text.end());
}

inline std::string narrow(BSTR text) { return text != nullptr ? zq::utf16ToUtf8(text, SysStringLen(text)) : ""; }

// Arguments in call order; Invoke receives them reversed, as COM lays them out.
class Arguments {
public:
    void add(int value) {
        VARIANT& v = next();
        V_VT(&v) = VT_I4;
        V_I4(&v) = value;
    }
    void add(int64_t value) {
        VARIANT& v = next();
        V_VT(&v) = VT_I8;
        V_I8(&v) = value;
    }
    void add(const std::string& text) {
        VARIANT& v = next();
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(wide(text).c_str());
    }
    void add(const char* text) { add(std::string(text)); }
    DISPPARAMS reversed() {
        order_.clear();
        for (auto it = values_.rbegin(); it != values_.rend(); ++it) order_.push_back(*it->get());
        return DISPPARAMS{order_.data(), nullptr, static_cast<UINT>(order_.size()), 0};
    }

private:
    VARIANT& next() { return *values_.emplace_back().get(); }
    std::vector<zq::Variant> values_;
    std::vector<VARIANT> order_;  // copies for DISPPARAMS; values_ owns them
};

template <typename... T>
Arguments args(const T&... values) {
    Arguments all;
    (all.add(values), ...);
    return all;
}

// One late-bound call: what Invoke returned, its result and its exception information.
struct Outcome {
    HRESULT hr = E_FAIL;
    zq::Variant result;
    EXCEPINFO exception{};
    ~Outcome() {
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
};

inline HRESULT dispatchId(IDispatch* object, const std::string& name, DISPID* id) {
    std::basic_string<OLECHAR> w = wide(name);
    LPOLESTR names[] = {w.data()};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

// Calls name with flags (DISPATCH_METHOD, DISPATCH_PROPERTYGET, ...); a property put passes
// its one argument as the named DISPID_PROPERTYPUT, as clients do.
inline void invoke(IDispatch* object, const std::string& name, WORD flags, Arguments arguments, Outcome* out) {
    DISPID id = DISPID_UNKNOWN;
    out->hr = dispatchId(object, name, &id);
    if (FAILED(out->hr)) return;
    DISPPARAMS params = arguments.reversed();
    DISPID put = DISPID_PROPERTYPUT;
    if ((flags & DISPATCH_PROPERTYPUT) != 0) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    UINT argumentError = 0;
    out->hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                             (flags & DISPATCH_PROPERTYPUT) != 0 ? nullptr : out->result.put(), &out->exception,
                             &argumentError);
}

// A call that must succeed; its result.
inline zq::Variant call(IDispatch* object, const std::string& name, Arguments arguments = {},
                        WORD flags = DISPATCH_METHOD) {
    Outcome out;
    invoke(object, name, flags, std::move(arguments), &out);
    EXPECT_EQ(out.hr, S_OK) << name << ": " << narrow(out.exception.bstrDescription);
    return std::move(out.result);
}

inline std::string callText(IDispatch* object, const std::string& name, Arguments arguments = {},
                            WORD flags = DISPATCH_METHOD) {
    zq::Variant result = call(object, name, std::move(arguments), flags);
    return V_VT(result.get()) == VT_BSTR ? narrow(V_BSTR(result.get())) : "<not a BSTR>";
}

}  // namespace javaclient
