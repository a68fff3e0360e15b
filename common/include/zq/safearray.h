// Owner of one SAFEARRAY, a scoped lock for typed access to its data, and the element
// count of a dimension.
#pragma once

#include <windows.h>

#include "unique_resource.h"

namespace zq {

inline void destroySafeArray(SAFEARRAY* psa) { SafeArrayDestroy(psa); }
using SafeArrayPtr = UniqueResource<SAFEARRAY*, destroySafeArray>;

// The number of elements of dimension dim (from 1): false when its bounds cannot be read
// or the count does not fit a LONG.
inline bool elementCount(SAFEARRAY* psa, UINT dim, LONG* count) {
    LONG lower = 0, upper = 0;
    if (FAILED(SafeArrayGetLBound(psa, dim, &lower)) || FAILED(SafeArrayGetUBound(psa, dim, &upper))) return false;
    long long n = static_cast<long long>(upper) - lower + 1;
    if (n < 0 || n > 0x7FFFFFFF) return false;
    *count = static_cast<LONG>(n);
    return true;
}

// Locks the array's data for its lifetime; data<T>() is the first element.
class SafeArrayAccess {
public:
    explicit SafeArrayAccess(SAFEARRAY* psa) : psa_(psa) { hr_ = SafeArrayAccessData(psa_, &data_); }
    SafeArrayAccess(const SafeArrayAccess&) = delete;
    SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;
    ~SafeArrayAccess() {
        if (SUCCEEDED(hr_)) SafeArrayUnaccessData(psa_);
    }
    HRESULT status() const { return hr_; }
    template <typename T>
    T* data() const {
        return static_cast<T*>(data_);
    }

private:
    SAFEARRAY* psa_;
    void* data_ = nullptr;
    HRESULT hr_;
};

}  // namespace zq
