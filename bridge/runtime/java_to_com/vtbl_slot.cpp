// invokeVtblSlot: VARTYPEs to calling kinds through the VARTYPE table, and the call.
#include "java_to_com/vtbl_slot.h"

#include <vector>

#include "convert/vartype_table.h"

namespace nativeinvoke {
namespace {

// Kinds and scratch of calls up to this many arguments live in the call itself.
constexpr int kInline = 16;

CallArgKind callKind(int vt) {
    if ((vt & VT_BYREF) != 0) return CallArgKind::int64;
    const VartypeRow* row = vartypeRow(vt);
    return row != nullptr ? row->call : CallArgKind::none;
}

// A C++ exception thrown by the method's own code ends here; a processor fault is not one.
HRESULT callCatching(void* function, IUnknown* object, int count, const int* kinds, void** argumentPointers,
                     void* scratch, bool* raised) {
    try {
        return static_cast<HRESULT>(callVtblSlot(function, object, count, kinds, argumentPointers, scratch));
    } catch (...) {
        if (raised != nullptr) *raised = true;
        return DISP_E_EXCEPTION;
    }
}

}  // namespace

HRESULT invokeVtblSlot(void* function, IUnknown* object, int count, const int* vartypes, void** argumentPointers,
                       bool* raised) {
    if (raised != nullptr) *raised = false;
    int inlineKinds[kInline];
    std::vector<int> moreKinds;
    int* kinds = inlineKinds;
    if (count > kInline) {
        moreKinds.resize(static_cast<size_t>(count));
        kinds = moreKinds.data();
    }
    size_t scratchBytes = 0;
    for (int i = 0; i < count; ++i) {
        CallArgKind kind = callKind(vartypes[i]);
        if (kind == CallArgKind::none) return kCallRefused;
        if (kind == CallArgKind::decimalCopy) scratchBytes += sizeof(DECIMAL);
        if (kind == CallArgKind::variantCopy) scratchBytes += sizeof(VARIANT);
        kinds[i] = static_cast<int>(kind);
    }
    alignas(16) unsigned char inlineScratch[4 * sizeof(VARIANT)];
    std::vector<unsigned char> moreScratch;
    void* scratch = inlineScratch;
    if (scratchBytes > sizeof inlineScratch) {
        moreScratch.resize(scratchBytes);
        scratch = moreScratch.data();
    }
    return callCatching(function, object, count, kinds, argumentPointers, scratch, raised);
}

}  // namespace nativeinvoke
