// Which VARTYPEs a VARIANT may hold, and the element sizes of SAFEARRAY types.
#pragma once

#include <windows.h>

namespace zqplat {

// S_OK for a type a VARIANT may carry, DISP_E_BADVARTYPE otherwise.
HRESULT validateVariantType(VARTYPE vt);

// Size of one array element of type vt, 0 when arrays of vt cannot be made.
ULONG safeArrayElementSize(VARTYPE vt);

}  // namespace zqplat
