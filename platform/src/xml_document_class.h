// The class object of the XML document object (version 3.0), built into the layer.
#pragma once

#include <windows.h>

namespace zqplat {

HRESULT xmlDocumentClassObject(REFIID riid, void** object);

}  // namespace zqplat
