// A reference-counted COM object over a list of interfaces: one IUnknown for all of
// them, QueryInterface answered from the list, the module's object count kept.
//   class Thing : public zq::com::Object<IThing, IOther> { ... };
//   auto thing = zq::com::make<Thing>(args...);   // a ComPtr<Thing>
// Each interface needs an entry in InterfaceId (zq::com::InterfaceId<IThing>::value).
#pragma once

#include <windows.h>

#include <atomic>
#include <new>
#include <utility>

#include "../com_ptr.h"
#include "module.h"

namespace zq::com {

template <typename I>
struct InterfaceId;
template <>
struct InterfaceId<IUnknown> {
    static const IID& value() { return IID_IUnknown; }
};
template <>
struct InterfaceId<IClassFactory> {
    static const IID& value() { return IID_IClassFactory; }
};
template <>
struct InterfaceId<IDispatch> {
    static const IID& value() { return IID_IDispatch; }
};

template <typename First, typename... Rest>
class Object : public First, public Rest... {
public:
    Object() { moduleCounts().objectCreated(); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = static_cast<First*>(this);
        } else {
            find<First, Rest...>(riid, object);
        }
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Object() { moduleCounts().objectDestroyed(); }

private:
    template <typename I, typename... More>
    void find(REFIID riid, void** object) {
        if (IsEqualIID(riid, InterfaceId<I>::value())) {
            *object = static_cast<I*>(this);
            return;
        }
        // Base interfaces of a listed interface answer too (IDispatch of a dual one).
        if constexpr (requires { typename InterfaceId<I>::Base; }) {
            if (IsEqualIID(riid, InterfaceId<typename InterfaceId<I>::Base>::value())) {
                *object = static_cast<typename InterfaceId<I>::Base*>(static_cast<I*>(this));
                return;
            }
        }
        if constexpr (sizeof...(More) > 0) find<More...>(riid, object);
    }

    std::atomic<ULONG> references_{1};
};

// A new object with its first reference held by the result (null when out of memory).
template <typename T, typename... Args>
ComPtr<T> make(Args&&... args) {
    return ComPtr<T>::attach(new (std::nothrow) T(std::forward<Args>(args)...));
}

}  // namespace zq::com
