/*
 * Implements an IDispatch object whose members have fixed, predictable effects, and the class
 * object that creates it. A client gets an instance from Factory, turns a member name into an id
 * with GetIDsOfNames, and passes that id to Invoke, which switches on it. Before the switch,
 * Invoke notes what it was handed in lastCall and runs; these are static and shared by all
 * instances, so a test calls resetLog first when it needs counts from zero. By-reference arguments
 * are changed through writeBack, and the two kinds of COM error details come from raise and
 * setErrorInfo.
 */
#include "test_dispatch_server.h"

#include <cstring>
#include <string>

#include <zq/bstr.h>
#include <zq/safearray.h>

#include "static_class_factory.h"

namespace zq::testcom {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be invisible to test_server_module.cpp.
const CLSID CLSID_TestDispatchServer = {0x8C3B1A52, 0x6E0D, 0x4F7A, {0x9B, 0x21, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81}};

TestDispatchCall TestDispatchServer::lastCall;
// Indexed directly by DISPID, so an id of 16 or more would need a larger array and a new limit in
// Invoke.
int TestDispatchServer::runs[16];

namespace {

struct Member {
    const OLECHAR* name;
    DISPID id;
};
// Only GetIDsOfNames reads this table. A new member needs an entry here, an id in TestDispId and a
// case in Invoke.
constexpr Member kMembers[] = {
    {OLESTR("Echo"), kEcho},           {OLESTR("Record"), kRecord},         {OLESTR("WriteBack"), kWriteBack},
    {OLESTR("Raise"), kRaise},         {OLESTR("Value"), kValue},           {OLESTR("RefusesResult"), kRefusesResult},
    {OLESTR("Fails"), kFails},         {OLESTR("SucceedsFalse"), kSucceedsFalse},
    {OLESTR("FailsWithErrorInfo"), kFailsWithErrorInfo},             {OLESTR("Add"), kAdd},
    {OLESTR("Length"), kLength},
};

// The loop stops at the end of the shorter name, so the last comparison tells "Add" from "Adds":
// one side is the terminator, the other is not. Only ASCII letters are folded.
bool sameName(const OLECHAR* a, const OLECHAR* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        OLECHAR x = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a;
        OLECHAR y = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// Arrays by reference: VT_I4 elements each grow by one in place; a VT_BSTR array is
// replaced by a new one holding "replaced".
void writeBackArray(VARIANT& arg) {
    SAFEARRAY* psa = *arg.pparray;
    if (psa == nullptr) return;
    if ((arg.vt & VT_TYPEMASK) == VT_I4) {
        zq::SafeArrayAccess access(psa);
        // If neither bound can be read, these starting values make the loop run zero times. The
        // data pointer is indexed from zero whatever the lower bound: bounds 5 to 7 give i from 0
        // to 2.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(psa, 1, &lower);
        SafeArrayGetUBound(psa, 1, &upper);
        for (LONG i = 0; SUCCEEDED(access.status()) && i <= upper - lower; ++i) access.data<LONG>()[i] += 1;
    } else if ((arg.vt & VT_TYPEMASK) == VT_BSTR) {
        // The new array is complete before the old one is destroyed, so a failure leaves the
        // caller's array as it was. SafeArrayPutElement stores its own copy of the string, so text
        // still frees its own.
        zq::SafeArrayPtr replacement(SafeArrayCreateVector(VT_BSTR, 0, 1));
        zq::Bstr text = zq::Bstr::fromText(OLESTR("replaced"));
        LONG index = 0;
        if (!replacement || FAILED(SafeArrayPutElement(replacement.get(), &index, text.get()))) return;
        SafeArrayDestroy(psa);
        *arg.pparray = replacement.release();
    }
}

// Each by-reference type gets a change a test can predict.
void writeBack(VARIANT& arg, IDispatch* self) {
    // Arrays go first because the switch below strips only VT_BYREF; with VT_ARRAY still set, no
    // case would match.
    if ((arg.vt & VT_ARRAY) != 0) {
        writeBackArray(arg);
        return;
    }
    switch (arg.vt & ~VT_BYREF) {
    case VT_I1:
    // Both byte types share this storage, and the sum wraps: 255 becomes 0.
    case VT_UI1: *arg.pbVal = static_cast<BYTE>(*arg.pbVal + 1); break;
    case VT_I2: *arg.piVal = static_cast<SHORT>(*arg.piVal + 1); break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: *arg.plVal += 1; break;
    case VT_R4: *arg.pfltVal *= 2; break;
    case VT_R8: *arg.pdblVal *= 2; break;
    case VT_DATE: *arg.pdate += 1; break;
    case VT_CY:
    case VT_I8:
    // A VT_CY is an integer scaled by 10,000, so this adds 0.0001 to it.
    case VT_UI8: *arg.pllVal += 1; break;
    case VT_BOOL: *arg.pboolVal = *arg.pboolVal != 0 ? VARIANT_FALSE : VARIANT_TRUE; break;
    case VT_ERROR: *arg.pscode = DISP_E_PARAMNOTFOUND; break;
    // This raises the last stored digit: 1.50 held with scale 2 becomes 1.51.
    case VT_DECIMAL: arg.pdecVal->Lo64 += 1; break;
    case VT_BSTR: {
        // The length comes from SysStringLen, so embedded NULs survive. A null BSTR counts as
        // empty and comes back as "!".
        std::basic_string<OLECHAR> text = *arg.pbstrVal != nullptr ? std::basic_string<OLECHAR>(*arg.pbstrVal, SysStringLen(*arg.pbstrVal))
                                                       : std::basic_string<OLECHAR>();
        text += OLECHAR('!');
        SysFreeString(*arg.pbstrVal);
        *arg.pbstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        break;
    }
    case VT_VARIANT:
        // Clearing first frees whatever the variant owned; overwriting vt alone would leak it.
        VariantClear(arg.pvarVal);
        arg.pvarVal->vt = VT_I4;
        arg.pvarVal->lVal = 7;
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // The slot owns a reference, so the old pointer is released and self gains one on the
        // caller's behalf. ppunkVal serves both types, as the pointers share the union's storage.
        if (*arg.ppunkVal != nullptr) (*arg.ppunkVal)->Release();
        self->AddRef();
        *arg.ppunkVal = self;
        break;
    default: break;
    }
}

// The strings pass to the caller, who frees them. A caller may pass no EXCEPINFO and then gets
// only DISP_E_EXCEPTION.
void raise(EXCEPINFO* excepInfo) {
    if (excepInfo == nullptr) return;
    excepInfo->bstrSource = SysAllocString(OLESTR("ZqTestServer"));
    excepInfo->bstrDescription = SysAllocString(OLESTR("Deliberate failure"));
    excepInfo->scode = E_INVALIDARG;
}

void setErrorInfo() {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create))) return;
    create->SetSource(const_cast<LPOLESTR>(OLESTR("ZqTestServer")));
    create->SetDescription(const_cast<LPOLESTR>(OLESTR("Failed with error info")));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        // SetErrorInfo keeps its own reference for the current thread, so both local ones are
        // released afterwards.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

class Factory final : public StaticClassFactory {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* server = new TestDispatchServer();
        // The server starts with one reference. If QueryInterface succeeds the count goes to 2 and
        // Release leaves the caller's 1; if it fails, Release drops it to 0 and deletes the
        // server.
        HRESULT hr = server->QueryInterface(riid, object);
        server->Release();
        return hr;
    }
};

}  // namespace

// VariantCopy and VariantClear read the old type before they act, so value_ must be initialised
// before its first use.
TestDispatchServer::TestDispatchServer() { VariantInit(&value_); }
TestDispatchServer::~TestDispatchServer() { VariantClear(&value_); }

void TestDispatchServer::resetLog() {
    lastCall = TestDispatchCall{};
    std::memset(runs, 0, sizeof runs);
}

STDMETHODIMP TestDispatchServer::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
STDMETHODIMP_(ULONG) TestDispatchServer::AddRef() { return ++refs_; }
STDMETHODIMP_(ULONG) TestDispatchServer::Release() {
    // The count is kept in a local because refs_ no longer exists after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP TestDispatchServer::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}
STDMETHODIMP TestDispatchServer::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info != nullptr) *info = nullptr;
    return DISP_E_BADINDEX;
}

// Only the first name is a member; later ones would be parameter names, which this server does not
// know. {"Add", "left"} fills the ids with 10 and DISPID_UNKNOWN and returns DISP_E_UNKNOWNNAME.
STDMETHODIMP TestDispatchServer::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        for (const Member& m : kMembers) {
            if (i == 0 && sameName(m.name, names[i])) ids[i] = m.id;
        }
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP TestDispatchServer::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                        EXCEPINFO* excepInfo, UINT*) {
    if (params == nullptr) return E_INVALIDARG;
    // Logging comes before the switch, so calls that go on to fail are recorded too. Only a call
    // with null params leaves no trace.
    lastCall.id = id;
    lastCall.flags = flags;
    lastCall.hadResultPointer = result != nullptr;
    lastCall.argTypes.clear();
    lastCall.namedArgs.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
    for (UINT i = 0; i < params->cArgs; ++i) lastCall.argTypes.push_back(params->rgvarg[i].vt);
    // Ids outside 1 to 15 are still in lastCall but are not counted, which keeps the write inside
    // runs.
    if (id > 0 && id < 16) ++runs[id];
    // Arguments arrive in reverse: for a call (a, b), rgvarg[0] is b and rgvarg[1] is a, so the
    // first is at cArgs - 1.
    VARIANT* first = params->cArgs > 0 ? &params->rgvarg[params->cArgs - 1] : nullptr;

    switch (id) {
    case kEcho:
        if (first == nullptr) return DISP_E_BADPARAMCOUNT;
        return result != nullptr ? VariantCopy(result, first) : S_OK;
    case kRecord: return S_OK;
    case kWriteBack:
        for (UINT i = 0; i < params->cArgs; ++i) {
            if ((params->rgvarg[i].vt & VT_BYREF) != 0) writeBack(params->rgvarg[i], this);
        }
        return S_OK;
    case kRaise: raise(excepInfo); return DISP_E_EXCEPTION;
    case kValue:
        if ((flags & DISPATCH_PROPERTYPUT) != 0) {
            // A property put carries its new value as the one argument named DISPID_PROPERTYPUT; a
            // put without that name is refused and value_ stays unchanged.
            if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || first == nullptr) {
                return DISP_E_PARAMNOTFOUND;
            }
            return VariantCopy(&value_, first);
        }
        return result != nullptr ? VariantCopy(result, &value_) : S_OK;
    case kRefusesResult: return result != nullptr ? E_INVALIDARG : S_OK;
    case kFails: return E_FAIL;
    case kSucceedsFalse: return S_FALSE;
    case kFailsWithErrorInfo: setErrorInfo(); return E_FAIL;
    case kAdd:
        // The types must match exactly: a VT_I4 by reference is refused as well. The reversed
        // argument order does not matter for a sum.
        if (params->cArgs != 2 || params->rgvarg[0].vt != VT_I4 || params->rgvarg[1].vt != VT_I4) {
            return DISP_E_TYPEMISMATCH;
        }
        if (result != nullptr) {
            result->vt = VT_I4;
            result->lVal = params->rgvarg[0].lVal + params->rgvarg[1].lVal;
        }
        return S_OK;
    case kLength:
        if (first == nullptr || first->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
        if (result != nullptr) {
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(SysStringLen(first->bstrVal));
        }
        return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

// The factory is built on the first call and ignores reference counts, so callers may Release it
// without ending its life.
IClassFactory* testDispatchServerFactory() {
    static Factory factory;
    return &factory;
}

}  // namespace zq::testcom
