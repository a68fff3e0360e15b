// The arguments of one virtual-table call: each Java value turned into native storage
// (by value, by reference, [out] holder, SAFEARRAY), the addresses the hand-written call
// loads, the write-back into the Java holders and the release of everything made.
#pragma once

#include <windows.h>
#include <jni.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "convert/vartype_table.h"
#include "jni/param.h"

namespace nativeinvoke {

// How an argument is passed: its value, the address of a cell holding it, the address of
// the value an [out] holder writes back, or not at all (the method's own return value).
enum class Form { byValue, byRefIn, out, result };

// The native value of one argument, as its kind holds it.
union Native {
    uint64_t bits;
    BSTR bstr;
    IUnknown* unknown;
    LPSTR ansi;
    LPWSTR wide;
    void* record;
    SAFEARRAY* array;
    VARIANT variant;
};

// One argument: its descriptor's fields (those its kind reads), its value and storage.
struct VtblArgument {
    Param param;
    jobject descriptor = nullptr;
    jobject value = nullptr;  // the value itself, or the holder of an [out] value
    const VartypeRow* row = nullptr;
    Kind as = Kind::none;
    Form form = Form::byValue;
    bool array = false;
    const char* refusedText = nullptr;  // the write-back box of a refused argument
    int refusedNumber = 0;
    IID iid{};
    Native native{};
    void* cell = nullptr;  // the address a pointer form passes
};

// Element i of one of the call's arrays (descriptors, values); false, with the call's own
// exception pending, when the array has no element i. The arrays' lengths are not asked
// first: that would cost two calls into the JVM on every call.
bool callElement(JNIEnv* env, jobjectArray array, jsize i, jobject* element);

class VtblArguments {
public:
    VtblArguments(JNIEnv* env, size_t count);
    VtblArguments(const VtblArguments&) = delete;
    VtblArguments& operator=(const VtblArguments&) = delete;
    // Releases what was made for every argument, whatever happened (a pending exception
    // stays pending).
    ~VtblArguments();

    // Builds argument i from its descriptor and element i of values. False when a Java
    // exception is pending (the call ends); a refused argument shows its box and counts in
    // refused().
    bool build(size_t i, jobject descriptor, jobjectArray values);

    // What the call passes: the VARTYPEs and argument pointers, without the result slot.
    int passedCount() const { return passed_; }
    const int* vartypes() const { return vartypes_; }
    void** pointers() { return pointers_; }
    bool refused() const { return refused_ > 0; }

    // Writes every argument back in order and turns *status, the method's 32-bit return
    // value (or the refusal or DISP_E_EXCEPTION when raised), into the call's status: a
    // VT_I4 result slot takes the value and leaves S_OK; only a VT_HRESULT result slot
    // keeps it (the return register of a method without an HRESULT is not one). False
    // when a Java exception is pending.
    bool writeBack(HRESULT* status, bool called, bool raised);

private:
    // Calls of up to kInline arguments keep them in the object itself.
    static constexpr size_t kInline = 6;
    union Slot {
        Slot() {}
        ~Slot() {}
        VtblArgument argument;
    };

    JNIEnv* env_;
    size_t count_;
    Slot inline_[kInline];
    int inlineVartypes_[kInline];
    void* inlinePointers_[kInline];
    std::unique_ptr<Slot[]> heap_;
    std::vector<int> moreVartypes_;
    std::vector<void*> morePointers_;
    VtblArgument* arguments_;
    int* vartypes_;
    void** pointers_;
    int passed_ = 0;
    int refused_ = 0;
    bool releasesThroughJava_ = false;  // a record buffer: its release calls into Java
    bool returnsHresult_ = true;  // no result slot and no VT_VOID end: the old reading
};

}  // namespace nativeinvoke
