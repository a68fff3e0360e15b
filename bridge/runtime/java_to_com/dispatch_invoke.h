// Late-bound calls: the DISPPARAMS the bridge builds from a Java request and the Invoke
// sequence around a server's answer. Free of JNI; the JNI entries convert around it.
#pragma once

#include <windows.h>

#include <cstddef>

namespace zq::bridge {

// The argument VARIANTs of one call (up to kInline in the object itself, more in task
// memory), Java parameter i at position count - 1 - i. Every VARIANT is cleared and the
// block freed on every road out.
class DispatchArguments {
public:
    explicit DispatchArguments(size_t count);
    DispatchArguments(const DispatchArguments&) = delete;
    DispatchArguments& operator=(const DispatchArguments&) = delete;
    ~DispatchArguments();

    // False when the block could not be allocated.
    bool ok() const { return count_ == 0 || block_ != nullptr; }
    size_t size() const { return count_; }
    VARIANT* forParameter(size_t javaIndex) { return &block_[count_ - 1 - javaIndex]; }
    // The DISPPARAMS for `flags`: a property put passes its value as DISPID_PROPERTYPUT.
    DISPPARAMS params(WORD flags);

    static constexpr size_t kInline = 8;

private:
    VARIANT* block_ = nullptr;
    size_t count_;
    VARIANT inline_[kInline];
    DISPID propertyPut_ = DISPID_PROPERTYPUT;
};

// Exactly DISPATCH_PROPERTYPUT or exactly DISPATCH_PROPERTYPUTREF; a combination is not a put.
bool takesPropertyPutName(WORD flags);

// Owner of the EXCEPINFO of one call: its strings are freed once, whatever happens.
class ExceptionInfo {
public:
    ExceptionInfo() = default;
    ExceptionInfo(const ExceptionInfo&) = delete;
    ExceptionInfo& operator=(const ExceptionInfo&) = delete;
    ~ExceptionInfo() { clear(); }

    EXCEPINFO* get() { return &info_; }
    const EXCEPINFO& operator*() const { return info_; }
    const EXCEPINFO* operator->() const { return &info_; }
    bool empty() const;
    // A COM exception: DISP_E_EXCEPTION, or a server that filled in an scode anyway.
    bool reported(HRESULT hr) const { return hr == DISP_E_EXCEPTION || info_.scode != 0; }
    // Runs the server's deferred fill-in, so scode, source and description are there.
    void complete();
    void clear();

private:
    EXCEPINFO info_{};
};

// IDispatch::Invoke with a result VARIANT; when the server refuses the call in a way that
// shows the method did not run, once more without the result pointer (some servers refuse
// one for members that return nothing). A call that ran (succeeded with any code, raised
// a COM exception, or failed otherwise) is never repeated. *calls says how often Invoke ran.
HRESULT invokeWithResultFallback(IDispatch* target, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 ExceptionInfo& exception, int* calls = nullptr);

}  // namespace zq::bridge
