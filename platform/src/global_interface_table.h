#pragma once

#include <windows.h>

namespace zqplat {
// The class object of CLSID_StdGlobalInterfaceTable; its one instance serves the process.
HRESULT globalInterfaceTableClassObject(REFIID riid, void** object);
}  // namespace zqplat
