// What the client tests share: both servers registered by regsvr32 for the program's
// run, one apartment, and small readers of the inspector's results.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/variant.h>
#include <zq_test/test_paths.h>
#include <zq_test/windows_process.h>

#include <string>
#include <vector>


namespace inspectortest {

inline std::string inspectorDll() { return zqtest::deliverablePath("typeinspector.dll"); }
inline std::string fixtureDll() { return zqtest::testProgramFolder() + "typeinspector_fixture.dll"; }

// Registers both servers for the whole program and unregisters them at its end.
class RegisteredServers : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(zqtest::regsvr32(inspectorDll()));
        ASSERT_TRUE(zqtest::regsvr32(fixtureDll()));
    }
    void TearDown() override {
        EXPECT_TRUE(zqtest::regsvr32(fixtureDll(), true));
        EXPECT_TRUE(zqtest::regsvr32(inspectorDll(), true));
    }
};

inline std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::string narrow(const zq::Bstr& text) {
    std::string out;
    for (OLECHAR c : text.text()) out += static_cast<char>(c);
    return out;
}

// The BSTR a method leaves in its out-parameter, as 8-bit text ("(failed)" on a failure).
template <typename Call>
std::string textOf(Call call) {
    zq::Bstr text;
    if (FAILED(call(text.put()))) return "(failed)";
    return narrow(text);
}

// The objects a VT_ARRAY | VT_DISPATCH result holds, asked for interface I.
template <typename I>
std::vector<zq::ComPtr<I>> objectsOf(const VARIANT& result, REFIID iid) {
    std::vector<zq::ComPtr<I>> out;
    if (V_VT(&result) != (VT_ARRAY | VT_DISPATCH)) return out;
    SAFEARRAY* array = V_ARRAY(&result);
    LONG lower = 1, upper = 0;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 0);
    for (LONG i = lower; i <= upper; ++i) {
        zq::ComPtr<IDispatch> element;
        SafeArrayGetElement(array, &i, element.putVoid());
        zq::ComPtr<I> typed;
        element.queryInterface(iid, typed);
        out.push_back(typed);
    }
    return out;
}

inline std::vector<LONG> integersOf(const VARIANT& result) {
    std::vector<LONG> out;
    if (V_VT(&result) != (VT_ARRAY | VT_I4)) return out;
    LONG upper = -1;
    SafeArrayGetUBound(V_ARRAY(&result), 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
        LONG value = 0;
        SafeArrayGetElement(V_ARRAY(&result), &i, &value);
        out.push_back(value);
    }
    return out;
}

}  // namespace inspectortest
