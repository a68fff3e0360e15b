// One source interface of the generator object: the sinks connected to it, and the event
// fired to every one of them through IDispatch::Invoke.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <zq/com_ptr.h>
#include <zq/variant.h>

#include <mutex>
#include <utility>
#include <vector>

#include "com_ids.h"

namespace wrapgenui {

class ConnectionPoint : public zq::com::Object<IConnectionPoint> {
public:
    ConnectionPoint(const IID& events, IConnectionPointContainer* container);

    // The container goes before its points may: a point kept by a client then has none.
    void ContainerGone();

    // DISPID 1 as a method with these arguments (first argument first), locale 0x0400, no
    // named arguments; results and failures of a sink are ignored, but a sink whose process
    // is gone is dropped so that later events do not wait for it.
    void Fire(std::vector<zq::Variant>& arguments);

    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

private:
    const IID events_;
    std::mutex lock_;
    IConnectionPointContainer* container_;  // not held: the container holds this point
    std::vector<std::pair<DWORD, zq::ComPtr<IDispatch>>> sinks_;
    DWORD nextCookie_ = 1;
};

// The container's points, in order, for IConnectionPointContainer::EnumConnectionPoints.
class ConnectionPointList : public zq::com::Object<IEnumConnectionPoints> {
public:
    explicit ConnectionPointList(std::vector<zq::ComPtr<IConnectionPoint>> points, ULONG next = 0);

    STDMETHODIMP Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumConnectionPoints** copy) override;

private:
    std::vector<zq::ComPtr<IConnectionPoint>> points_;
    std::mutex lock_;
    ULONG next_;
};

}  // namespace wrapgenui
