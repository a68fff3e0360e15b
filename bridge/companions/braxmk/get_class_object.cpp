#include "get_class_object.h"

#include <objbase.h>
#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/com_server/class_factory.h>
#include <zq/task_memory.h>

#include "class_factory.h"
#include "log.h"
#include "moniker.h"

namespace braxmk {

namespace {

const zq::com::ClassEntry ownClasses[] = {
    {&CLSID_BraxoniaMoniker, zq::com::createClassFactory<BraxoniaMoniker>},
    {&CLSID_BraxoniaClassFactory, zq::com::createClassFactory<BraxoniaClassFactory>},
};

unsigned low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** out) {
    const char context[] = "BraxMk:DllGetClassObject";
    writeLog(context, "%s", versionText);
    HRESULT hr = zq::com::getClassObject(ownClasses, clsid, riid, out);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;

    writeLog(context, "_Module.GetClassObject() returned CLASSNOTAVAILABLE (this is OK)");
    writeLog(context, "Calling CoCreateInstance()");
    zq::ComPtr<IBraxoniaClassFactory> factory;
    hr = CoCreateInstance(CLSID_BraxoniaClassFactory, nullptr, CLSCTX_ALL, IID_IBraxoniaClassFactory,
                          factory.putVoid());
    if (FAILED(hr) || !factory) {
        writeLog(context, "CoCreateInstance() failed. CLASSNOTAVAILABLE");
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    writeLog(context, "CoCreateInstance() success");
    LPOLESTR text = nullptr;
    hr = StringFromCLSID(clsid, &text);
    zq::TaskMemString textOwner(text);
    if (FAILED(hr)) return hr;
    writeLog(context, "Calling setClsid");
    zq::Bstr clsidText = zq::Bstr::fromText(text);
    hr = factory->setClsid(clsidText.get());
    writeLog(context, "setClsid returned 0x%x", static_cast<unsigned>(hr));
    textOwner.reset();
    if (FAILED(hr)) {
        writeLog(context, "Returning 0x%x", static_cast<unsigned>(hr));
        logFailure("BraxMk - DllGetClassObject", static_cast<unsigned long>(hr));
        return hr;
    }
    writeLog(context, "Freed memory");
    hr = factory->QueryInterface(riid, out);
    writeLog(context, "Queried interface");
    factory.reset();
    writeLog(context, "Released.  Returning.  Status is 0x%x, ppv is 0x%x", static_cast<unsigned>(hr), low32(*out));
    return hr;
}

}  // namespace braxmk
