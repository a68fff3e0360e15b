// The interfaces of this server that zq::com::Object answers by identifier.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <zq/com_server/object.h>

#include "generator_server.h"

template <>
struct zq::com::InterfaceId<IGenerator> {
    using Base = IDispatch;
    static const IID& value() { return IID_IGenerator; }
};
template <>
struct zq::com::InterfaceId<IConnectionPointContainer> {
    static const IID& value() { return IID_IConnectionPointContainer; }
};
template <>
struct zq::com::InterfaceId<IConnectionPoint> {
    static const IID& value() { return IID_IConnectionPoint; }
};
template <>
struct zq::com::InterfaceId<IEnumConnectionPoints> {
    static const IID& value() { return IID_IEnumConnectionPoints; }
};
template <>
struct zq::com::InterfaceId<IProvideClassInfo> {
    static const IID& value() { return IID_IProvideClassInfo; }
};
