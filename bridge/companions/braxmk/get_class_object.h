// BraxMk's DllGetClassObject: its own two classes, and for any other CLSID a
// BraxoniaClassFactory made through the system and told the CLSID.
#pragma once

#include <windows.h>

namespace braxmk {

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** out);

}  // namespace braxmk
