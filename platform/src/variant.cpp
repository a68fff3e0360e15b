// VARIANT initialisation, clearing and copying with the ownership rules of Automation:
// a VARIANT owns its BSTR, interface reference, SAFEARRAY or record unless VT_BYREF is set.
#include <windows.h>

#include "vartype_rules.h"

EXTERN_C void WINAPI VariantInit(VARIANTARG* v) {
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
}

EXTERN_C HRESULT WINAPI VariantClear(VARIANTARG* v) {
    HRESULT hr = zqplat::validateVariantType(v->vt);
    // A type that fails the check leaves the VARIANT as it was, since what it owns cannot be told.
    if (FAILED(hr)) return hr;
    if (!(v->vt & VT_BYREF)) {
        if (v->vt & VT_ARRAY) {
            hr = SafeArrayDestroy(v->parray);
            // vt is kept, so the VARIANT still owns the array that could not be destroyed.
            if (FAILED(hr)) return hr;
        } else {
            switch (v->vt) {
            case VT_BSTR:
                SysFreeString(v->bstrVal);
                break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                if (v->punkVal != nullptr) v->punkVal->Release();
                break;
            case VT_RECORD:
                if (v->pRecInfo != nullptr) {
                    if (v->pvRecord != nullptr) v->pRecInfo->RecordDestroy(v->pvRecord);
                    // The record description is needed to destroy the record, so its own reference
                    // is given back last.
                    v->pRecInfo->Release();
                }
                break;
            default:
                break;
            }
        }
    }
    v->vt = VT_EMPTY;
    return S_OK;
}

EXTERN_C HRESULT WINAPI VariantCopy(VARIANTARG* dest, const VARIANTARG* source) {
    // With one object on both sides, clearing dest would release the very value to be copied.
    if (dest == source) return S_OK;
    // The source is checked before dest is cleared, so a bad type leaves the old value of dest in
    // place.
    HRESULT hr = zqplat::validateVariantType(source->vt);
    if (FAILED(hr)) return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    *dest = *source;
    if (source->vt & VT_BYREF) return S_OK;
    if (source->vt & VT_ARRAY) {
        hr = SafeArrayCopy(source->parray, &dest->parray);
        // After the plain copy dest may still name the array of the source; VT_EMPTY keeps a later
        // VariantClear from destroying it.
        if (FAILED(hr)) dest->vt = VT_EMPTY;
        return hr;
    }
    switch (source->vt) {
    case VT_BSTR:
        if (source->bstrVal != nullptr) {
            // Copying by byte length keeps embedded nulls and odd sizes: three UTF-16 units go
            // over as 6 bytes.
            dest->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source->bstrVal),
                                                  SysStringByteLen(source->bstrVal));
            if (dest->bstrVal == nullptr) {
                dest->vt = VT_EMPTY;
                return E_OUTOFMEMORY;
            }
        }
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        if (dest->punkVal != nullptr) dest->punkVal->AddRef();
        break;
    case VT_RECORD:
        if (source->pRecInfo == nullptr) {
            dest->vt = VT_EMPTY;
            return E_INVALIDARG;
        }
        // dest must not go on pointing at the record of the source while its own copy is made.
        dest->pvRecord = nullptr;
        hr = source->pRecInfo->RecordCreateCopy(source->pvRecord, &dest->pvRecord);
        if (FAILED(hr)) {
            dest->vt = VT_EMPTY;
            return hr;
        }
        dest->pRecInfo->AddRef();
        break;
    default:
        break;
    }
    return S_OK;
}
