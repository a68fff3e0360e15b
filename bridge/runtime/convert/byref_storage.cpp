#include "convert/byref_storage.h"

#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/safearray.h>
#include <zq/task_memory.h>

#include "convert/unaligned.h"
#include "convert/vartype_table.h"

namespace nativeinvoke {
namespace {

// Moves the pointer out of a slot into its owner, which frees it; the slot becomes NULL.
template <typename Owner, typename P>
void dropSlot(void* slot) {
    Owner owned(take<P>(slot));
    put<P>(slot, nullptr);
}

}  // namespace

void releaseByRefValue(VARTYPE base, void* storage) {
    if ((base & VT_ARRAY) != 0) return dropSlot<zq::SafeArrayPtr, SAFEARRAY*>(storage);
    const VartypeRow* row = vartypeRow(base);
    switch (row != nullptr ? row->kind : Kind::none) {
    case Kind::bstr: return dropSlot<zq::Bstr, BSTR>(storage);
    case Kind::dispatch:
    case Kind::unknown: {
        zq::ComPtr<IUnknown>::attach(take<IUnknown*>(storage));  // released here
        put<IUnknown*>(storage, nullptr);
        return;
    }
    // The VARIANT lies in storage the caller owns: only its contents go.
    case Kind::variant: VariantClear(static_cast<VARIANT*>(storage)); return;
    default: return;
    }
}

void releaseTaskBlock(VARTYPE base, void* block) {
    zq::TaskMemPtr owned(block);
    if (block != nullptr) releaseByRefValue(base, block);
}

void releaseByRefStorage(VARIANT* v) {
    if ((v->vt & VT_BYREF) == 0 || v->byref == nullptr) return;
    releaseTaskBlock(static_cast<VARTYPE>(v->vt & ~VT_BYREF), v->byref);
    v->vt = VT_EMPTY;
    v->byref = nullptr;
}

}  // namespace nativeinvoke
