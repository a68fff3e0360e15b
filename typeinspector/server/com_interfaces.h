// The inspector's interfaces (declared by widl from typeinspector.idl) as the COM object
// template knows them: each dual, so IDispatch answers too.
#pragma once

#include <windows.h>
#include <zq/com_server/object.h>

#include "typeinspector.h"

#define TYPEINSPECTOR_DUAL_INTERFACE(I)                      \
    template <>                                              \
    struct zq::com::InterfaceId<I> {                         \
        using Base = IDispatch;                              \
        static const IID& value() { return IID_##I; }        \
    };

TYPEINSPECTOR_DUAL_INTERFACE(IKorbaViewer)
TYPEINSPECTOR_DUAL_INTERFACE(IInterfaceInfoCOM)
TYPEINSPECTOR_DUAL_INTERFACE(IMethodInfoCOM)
TYPEINSPECTOR_DUAL_INTERFACE(IVARInfoCOM)

#undef TYPEINSPECTOR_DUAL_INTERFACE
