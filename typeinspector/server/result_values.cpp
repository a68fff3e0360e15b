/*
 * Model values are turned into what COM callers receive. Each helper rejects a null out-parameter
 * with E_POINTER, and the two array helpers hand arrayResult only the step that fills one slot.
 */
#include "result_values.h"

#include <oleauto.h>

#include "../model/ansi_text.h"

namespace typeinspector {

HRESULT textResult(const std::string& text, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = toBstr(text);
    // An empty text is still a real BSTR, so null can only mean that allocation failed.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT integerResult(std::int32_t value, LONG* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

// The values {3, 8} become a VT_ARRAY | VT_I4 result with indices 0 and 1.
HRESULT integerArrayResult(const std::vector<std::int32_t>& values, VARIANT* out) {
    return arrayResult(VT_I4, values.size(), out, [&](SAFEARRAY* array, LONG i) {
        LONG value = values[static_cast<size_t>(i)];
        return SafeArrayPutElement(array, &i, &value);
    });
}

HRESULT defaultValuesResult(const std::vector<std::unique_ptr<CDefaultValue>>& values, VARIANT* out) {
    return arrayResult(VT_VARIANT, values.size(), out, [&](SAFEARRAY* array, LONG i) {
        // Put copies the VARIANT; the model keeps its own.
        return SafeArrayPutElement(array, &i, const_cast<VARIANT*>(values[static_cast<size_t>(i)]->value.get()));
    });
}

}  // namespace typeinspector
