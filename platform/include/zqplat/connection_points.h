// Connection-point interfaces: declarations only (objects that implement them are the
// callers' own). The table order is the system's.
#pragma once

#include "zqplat/com.h"

// An event source's container is asked for the connection point of an interface ID; Advise there
// hands over a sink and returns a cookie, which Unadvise takes to end the link. The forward
// declarations let the container, the point and the enumerators name one another before they are
// defined.
struct IConnectionPoint;
struct IEnumConnections;
struct IEnumConnectionPoints;

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};
typedef CONNECTDATA* LPCONNECTDATA;

EXTERN_C const IID IID_IConnectionPointContainer;
EXTERN_C const IID IID_IConnectionPoint;
EXTERN_C const IID IID_IEnumConnections;
EXTERN_C const IID IID_IEnumConnectionPoints;

struct IConnectionPointContainer : IUnknown {
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** enumerator) PURE;
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** point) PURE;
};

struct IConnectionPoint : IUnknown {
    STDMETHOD(GetConnectionInterface)(IID* iid) PURE;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) PURE;
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) PURE;
    STDMETHOD(Unadvise)(DWORD cookie) PURE;
    STDMETHOD(EnumConnections)(IEnumConnections** enumerator) PURE;
};

struct IEnumConnections : IUnknown {
    // By COM's enumerator rules, S_FALSE means fewer than count entries came back, and the caller
    // releases the pUnk of each one fetched.
    STDMETHOD(Next)(ULONG count, CONNECTDATA* connections, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumConnections** enumerator) PURE;
};

struct IEnumConnectionPoints : IUnknown {
    STDMETHOD(Next)(ULONG count, IConnectionPoint** points, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumConnectionPoints** enumerator) PURE;
};
