// A COM object for the bridge's tests: an IDispatch server whose members echo every
// argument type, write by-reference arguments back, raise COM exceptions, refuse a result
// pointer, and record what each call received.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

namespace zq::testcom {

// {8C3B1A52-6E0D-4F7A-9B21-3C4D5E6F7081}
extern const CLSID CLSID_TestDispatchServer;

enum TestDispId : DISPID {
    kEcho = 1,           // returns a copy of its first argument
    kRecord = 2,         // records the call, returns nothing
    kWriteBack = 3,      // changes every by-reference argument (see the .cpp)
    kRaise = 4,          // DISP_E_EXCEPTION with source, description and scode
    kValue = 5,          // property: get, and put with the DISPID_PROPERTYPUT named argument
    kRefusesResult = 6,  // E_INVALIDARG when handed a result pointer, else S_OK
    kFails = 7,          // E_FAIL after doing its work (counted)
    kSucceedsFalse = 8,  // S_FALSE after doing its work (counted)
    kFailsWithErrorInfo = 9,  // E_FAIL with error information set
    kAdd = 10,           // two VT_I4 in, their sum out
    kLength = 11,        // a BSTR in, its length out as VT_I4
};

// What the last call brought, and how often each member ran.
struct TestDispatchCall {
    DISPID id = DISPID_UNKNOWN;
    WORD flags = 0;
    bool hadResultPointer = false;
    std::vector<VARTYPE> argTypes;   // rgvarg order (the last argument first)
    std::vector<DISPID> namedArgs;
};

class TestDispatchServer final : public IDispatch {
public:
    TestDispatchServer();
    ~TestDispatchServer();

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) override;

    // Shared by every instance, for the tests to read and reset.
    static TestDispatchCall lastCall;
    static int runs[16];
    static void resetLog();

private:
    std::atomic<ULONG> refs_{1};
    VARIANT value_;
};

// A class object for CoRegisterClassObject or DllGetClassObject.
IClassFactory* testDispatchServerFactory();

}  // namespace zq::testcom
