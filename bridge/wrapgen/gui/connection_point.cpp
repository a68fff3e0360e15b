#include "connection_point.h"

#include <algorithm>

namespace wrapgenui {

namespace {

bool sinkProcessGone(HRESULT hr) {
    return hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVER_DIED || hr == RPC_E_SERVER_DIED_DNE ||
           hr == CO_E_OBJNOTCONNECTED || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
           hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);
}

}  // namespace

ConnectionPoint::ConnectionPoint(const IID& events, IConnectionPointContainer* container)
    : events_(events), container_(container) {}

void ConnectionPoint::ContainerGone() {
    std::lock_guard<std::mutex> guard(lock_);
    container_ = nullptr;
    sinks_.clear();
}

void ConnectionPoint::Fire(std::vector<zq::Variant>& arguments) {
    std::vector<std::pair<DWORD, zq::ComPtr<IDispatch>>> sinks;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sinks = sinks_;
    }
    if (sinks.empty()) return;
    std::vector<VARIANT> reversed;  // DISPPARAMS holds the last argument first
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(*it->get());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    for (const auto& [cookie, sink] : sinks) {
        zq::Variant result;
        const HRESULT hr = sink->Invoke(1, IID_NULL, 0x0400, DISPATCH_METHOD, &params, result.get(), nullptr, nullptr);
        if (sinkProcessGone(hr)) Unadvise(cookie);
    }
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (iid == nullptr) return E_POINTER;
    *iid = events_;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (container == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *container = container_;
    if (container_ == nullptr) return E_UNEXPECTED;
    container_->AddRef();
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (sink == nullptr) return E_POINTER;
    // A sink answers either the event interface itself or plain IDispatch.
    zq::ComPtr<IDispatch> dispatch;
    if (FAILED(sink->QueryInterface(events_, dispatch.putVoid())) &&
        FAILED(sink->QueryInterface(IID_IDispatch, dispatch.putVoid())))
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard<std::mutex> guard(lock_);
    *cookie = nextCookie_++;
    sinks_.emplace_back(*cookie, std::move(dispatch));
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    zq::ComPtr<IDispatch> released;  // released after the lock: the release may call out
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = std::find_if(sinks_.begin(), sinks_.end(), [cookie](const auto& s) { return s.first == cookie; });
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    released = std::move(it->second);
    sinks_.erase(it);
    return S_OK;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections != nullptr) *connections = nullptr;
    return E_NOTIMPL;
}

ConnectionPointList::ConnectionPointList(std::vector<zq::ComPtr<IConnectionPoint>> points, ULONG next)
    : points_(std::move(points)), next_(next) {}

STDMETHODIMP ConnectionPointList::Next(ULONG count, IConnectionPoint** points, ULONG* fetched) {
    if (points == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    ULONG given = 0;
    for (; given < count && next_ < points_.size(); ++given, ++next_) {
        points[given] = zq::ComPtr<IConnectionPoint>(points_[next_]).detach();
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

STDMETHODIMP ConnectionPointList::Skip(ULONG count) {
    std::lock_guard<std::mutex> guard(lock_);
    const ULONG left = static_cast<ULONG>(points_.size()) - next_;
    next_ += std::min(count, left);
    return count <= left ? S_OK : S_FALSE;
}

STDMETHODIMP ConnectionPointList::Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    next_ = 0;
    return S_OK;
}

STDMETHODIMP ConnectionPointList::Clone(IEnumConnectionPoints** copy) {
    if (copy == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *copy = zq::com::make<ConnectionPointList>(points_, next_).detach();
    return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace wrapgenui
