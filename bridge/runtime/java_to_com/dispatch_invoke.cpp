/*
 * Carries one late-bound call on the native side: the argument block is set up as empty VARIANTs,
 * described to the server by a DISPPARAMS, and passed through Invoke, after which the server's
 * error report is completed and later freed. The DISPPARAMS only points into the DispatchArguments
 * object, so that object has to outlive the call.
 */
#include "java_to_com/dispatch_invoke.h"

#include <zq/bstr.h>

namespace zq::bridge {

DispatchArguments::DispatchArguments(size_t count) : count_(count) {
    if (count == 0) return;
    // The server sees only the DISPPARAMS, never where the block lives: the usual few
    // arguments stay in the object, more go to task memory.
    block_ = count <= kInline ? inline_ : static_cast<VARIANT*>(CoTaskMemAlloc(count * sizeof(VARIANT)));
    if (block_ == nullptr) return;
    // Every slot becomes VT_EMPTY at once, so the destructor can clear them all even if only some
    // were filled.
    for (size_t i = 0; i < count; ++i) VariantInit(&block_[i]);
}

DispatchArguments::~DispatchArguments() {
    if (block_ == nullptr) return;
    for (size_t i = 0; i < count_; ++i) VariantClear(&block_[i]);
    if (block_ != inline_) CoTaskMemFree(block_);
}

DISPPARAMS DispatchArguments::params(WORD flags) {
    DISPPARAMS p{};
    p.rgvarg = block_;
    p.cArgs = static_cast<UINT>(count_);
    if (takesPropertyPutName(flags)) {
        // The one name belongs to rgvarg[0], which forParameter gives to the last Java parameter:
        // the new value.
        p.rgdispidNamedArgs = &propertyPut_;
        p.cNamedArgs = 1;
    }
    return p;
}

bool takesPropertyPutName(WORD flags) { return flags == DISPATCH_PROPERTYPUT || flags == DISPATCH_PROPERTYPUTREF; }

bool ExceptionInfo::empty() const {
    return info_.wCode == 0 && info_.scode == 0 && info_.bstrSource == nullptr && info_.bstrDescription == nullptr &&
           info_.bstrHelpFile == nullptr && info_.pfnDeferredFillIn == nullptr;
}

void ExceptionInfo::complete() {
    if (info_.pfnDeferredFillIn == nullptr) return;
    auto fill = info_.pfnDeferredFillIn;
    // Reset before the callback runs, so a second complete() does nothing.
    info_.pfnDeferredFillIn = nullptr;
    fill(&info_);
}

void ExceptionInfo::clear() {
    if (empty()) return;  // the usual call: the server reported nothing
    for (BSTR* text : {&info_.bstrSource, &info_.bstrDescription, &info_.bstrHelpFile}) {
        if (*text != nullptr) zq::Bstr owned(*text);  // freed here
    }
    info_ = EXCEPINFO{};
}

namespace {

// Answers by which a server turns the call down before running it.
bool refusedBeforeRunning(HRESULT hr) {
    switch (hr) {
    case E_INVALIDARG:
    case E_POINTER:
    case DISP_E_MEMBERNOTFOUND:
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTOPTIONAL:
    case DISP_E_PARAMNOTFOUND:
    case DISP_E_TYPEMISMATCH: return true;
    default: return false;
    }
}

}  // namespace

HRESULT invokeWithResultFallback(IDispatch* target, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 ExceptionInfo& exception, int* calls) {
    UINT argError = 0;
    HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, result, exception.get(), &argError);
    int made = 1;
    // A filled-in report, even just a pending fill-in pointer, counts as a call that ran and
    // blocks the repeat. That is why complete() waits until after this decision.
    if (refusedBeforeRunning(hr) && exception.empty()) {
        hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, nullptr, exception.get(), &argError);
        made = 2;
    }
    if (calls != nullptr) *calls = made;
    exception.complete();
    return hr;
}

}  // namespace zq::bridge
