// The arguments of one virtual-table call: each Java value turned into native storage
// (by value, by reference, [out] holder, SAFEARRAY), the addresses the hand-written call
// loads, the write-back into the Java holders and the release of everything made.
#pragma once

#include <windows.h>
#include <jni.h>

#include <cstddef>
#include <vector>

#include "convert/vartype_table.h"
#include "jni/param.h"

namespace nativeinvoke {

struct VtblArgument;

class VtblArguments {
public:
    VtblArguments(JNIEnv* env, size_t count);
    VtblArguments(const VtblArguments&) = delete;
    VtblArguments& operator=(const VtblArguments&) = delete;
    // Releases what was made for every argument, whatever happened (a pending exception
    // stays pending).
    ~VtblArguments();

    // Builds argument i from its descriptor and value. False when a Java exception is
    // pending (the call ends); a refused argument shows its box and counts in refused().
    bool build(size_t i, jobject descriptor, jobject value);

    // What the call passes: the VARTYPEs and argument pointers, without the result slot.
    int passedCount() const { return passed_; }
    const int* vartypes() const { return vartypes_.data(); }
    void** pointers() { return pointers_.data(); }
    bool refused() const { return refused_ > 0; }

    // Writes every argument back in order and turns *status, the method's 32-bit return
    // value (or the refusal or DISP_E_EXCEPTION when raised), into the call's status: a
    // VT_I4 result slot takes the value and leaves S_OK; only a VT_HRESULT result slot
    // keeps it (the return register of a method without an HRESULT is not one). False
    // when a Java exception is pending.
    bool writeBack(HRESULT* status, bool called, bool raised);

private:
    JNIEnv* env_;
    std::vector<VtblArgument> arguments_;
    std::vector<int> vartypes_;
    std::vector<void*> pointers_;
    int passed_ = 0;
    int refused_ = 0;
    bool returnsHresult_ = true;  // no result slot and no VT_VOID end: the old reading
};

}  // namespace nativeinvoke
