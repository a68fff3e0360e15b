#include "convert/byref_storage.h"

#include "convert/vartype_table.h"

namespace nativeinvoke {

void releaseByRefValue(VARTYPE base, void* storage) {
    if ((base & VT_ARRAY) != 0) {
        auto* slot = static_cast<SAFEARRAY**>(storage);
        if (*slot != nullptr) SafeArrayDestroy(*slot);
        *slot = nullptr;
        return;
    }
    const VartypeRow* row = vartypeRow(base);
    switch (row != nullptr ? row->kind : Kind::none) {
    case Kind::bstr: {
        auto* slot = static_cast<BSTR*>(storage);
        SysFreeString(*slot);
        *slot = nullptr;
        return;
    }
    case Kind::dispatch:
    case Kind::unknown: {
        auto* slot = static_cast<IUnknown**>(storage);
        if (*slot != nullptr) (*slot)->Release();
        *slot = nullptr;
        return;
    }
    case Kind::variant: VariantClear(static_cast<VARIANT*>(storage)); return;
    default: return;
    }
}

void releaseByRefStorage(VARIANT* v) {
    if ((v->vt & VT_BYREF) == 0 || v->byref == nullptr) return;
    releaseByRefValue(static_cast<VARTYPE>(v->vt & ~VT_BYREF), v->byref);
    CoTaskMemFree(v->byref);
    v->vt = VT_EMPTY;
    v->byref = nullptr;
}

}  // namespace nativeinvoke
