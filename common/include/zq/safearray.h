// Owner of one SAFEARRAY, and a scoped lock for typed access to its data.
#pragma once

#include <windows.h>

#include "unique_resource.h"

namespace zq {

inline void destroySafeArray(SAFEARRAY* psa) { SafeArrayDestroy(psa); }
using SafeArrayPtr = UniqueResource<SAFEARRAY*, destroySafeArray>;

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
