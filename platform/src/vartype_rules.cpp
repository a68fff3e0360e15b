/*
 * Checks the type word of a VARIANT and gives the element width of array types. Both work on the
 * number alone and keep no state. The check splits off the modifier bits, while the size lookup
 * expects a bare type.
 */
#include "vartype_rules.h"

namespace zqplat {

HRESULT validateVariantType(VARTYPE vt) {
    VARTYPE base = vt & VT_TYPEMASK;
    // VT_VECTOR is refused here, for example, while VT_ARRAY | VT_I4 goes on with VT_I4 as its
    // base.
    if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return DISP_E_BADVARTYPE;
    bool known = base <= VT_DECIMAL || (base >= VT_I1 && base <= VT_UINT) || base == VT_RECORD;
    if (base == 15 || !known) return DISP_E_BADVARTYPE;
    // Only by-reference or array forms make sense of "nothing".
    if ((vt & (VT_BYREF | VT_ARRAY)) && (base == VT_EMPTY || base == VT_NULL)) return DISP_E_BADVARTYPE;
    return S_OK;
}

ULONG safeArrayElementSize(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ERROR:
    case VT_INT:
    case VT_UINT:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_INT_PTR:
    case VT_UINT_PTR:
        return sizeof(void*);
    case VT_VARIANT:
        return sizeof(VARIANT);
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    default:
        // Also reached by VT_RECORD and by a type that still carries VT_ARRAY or VT_BYREF.
        return 0;
    }
}

}  // namespace zqplat
