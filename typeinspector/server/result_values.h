// The forms results leave the inspector's methods in: new BSTRs, and arrays with lower
// bound 0 (VT_EMPTY when there is nothing to hold).
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <zq/safearray.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../model/interface_model.h"

namespace typeinspector {

// A vector of the element type with one slot per value, each filled by put(array, index);
// on a failure the array is freed and the result stays VT_EMPTY.
template <typename Put>
HRESULT arrayResult(VARTYPE elementType, size_t count, VARIANT* out, Put put) {
    if (out == nullptr) return E_POINTER;
    VariantInit(out);
    if (count == 0) return S_OK;
    zq::SafeArrayPtr array(SafeArrayCreateVector(elementType, 0, static_cast<ULONG>(count)));
    if (!array) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
        HRESULT hr = put(array.get(), i);
        if (FAILED(hr)) return hr;
    }
    V_VT(out) = static_cast<VARTYPE>(VT_ARRAY | elementType);
    V_ARRAY(out) = array.release();
    return S_OK;
}

HRESULT textResult(const std::string& text, BSTR* out);
HRESULT integerResult(std::int32_t value, LONG* out);
HRESULT integerArrayResult(const std::vector<std::int32_t>& values, VARIANT* out);
HRESULT defaultValuesResult(const std::vector<std::unique_ptr<CDefaultValue>>& values, VARIANT* out);

}  // namespace typeinspector
