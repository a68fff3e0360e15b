#include "bind.h"

#include <zq/ansi_text.h>
#include <zq/com_ptr.h>

#include <cstring>
#include <mutex>

#include "jvm_cache.h"
#include "log.h"
#include "settings.h"

namespace braxmk {

namespace {

const char context[] = "BraxoniaMoniker:BindToObject";

// Held around each retry after a launch, across all JVM names.
std::recursive_mutex& reconnectLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

// The request is the effect: the JVM detaches the calling thread. The answer is the JVM
// object's own IDispatch.
HRESULT detach(IBraxoniaJvm2* jvm, void** out) {
    zq::ComPtr<IUnknown> detached;
    jvm->QueryInterface(IID_IBraxoniaDetach, detached.putVoid());
    detached.reset();
    return jvm->QueryInterface(IID_IDispatch, out);
}

// newInstance, then riid of the new object. noObject: newInstance succeeded without an
// object (MK_E_NOOBJECT then, rather than success with a null result).
HRESULT createObject(IBraxoniaJvm2* jvm, BSTR jvmName, BSTR javaClass, REFIID riid, void** out, bool& noObject) {
    zq::ComPtr<IDispatch> object;
    HRESULT hr = jvm->newInstance(jvmName, javaClass, object.put());
    noObject = !object;
    if (!object) return FAILED(hr) ? hr : MK_E_NOOBJECT;
    return object->QueryInterface(riid, out);
}

// Connects (or starts the JVM and retries). Binds of one name hold its connection lock
// here, so a second thread joins what the first cached.
zq::ComPtr<IBraxoniaJvm2> connectOrLaunch(const std::string& jvmName) {
    BindSteps& steps = bindSteps();
    auto cache = [&jvmName](IUnknown* jvm) -> IUnknown* { return setJvmPtr(jvmName, jvm); };
    auto connect = [&] {
        return zq::ComPtr<IBraxoniaJvm2>::attach(static_cast<IBraxoniaJvm2*>(steps.connect(jvmName.c_str(), cache)));
    };
    std::lock_guard<std::recursive_mutex> connecting(connectionLock(jvmName));
    if (cachedCookie(jvmName) != 0) {
        if (IBraxoniaJvm2* joined = getJvmPtr(jvmName)) return zq::ComPtr<IBraxoniaJvm2>::attach(joined);
    }
    zq::ComPtr<IBraxoniaJvm2> jvm = connect();
    if (jvm) return jvm;
    DWORD rc = steps.launch(jvmName.c_str());
    writeLog(context, "launchJvm returned 0x%x", static_cast<unsigned>(rc));
    if (rc != 0) {
        logFailure(context, rc);
        return nullptr;
    }
    for (int i = 0; i < launchRetries && !jvm; ++i) {
        steps.sleep(launchRetryWait);
        std::lock_guard<std::recursive_mutex> retry(reconnectLock());
        jvm = connect();
    }
    if (!jvm) {
        setJvmPtr(jvmName, nullptr);
        writeLog(context, "launchJvm Failed. NOOBJECT 1");
    }
    return jvm;
}

}  // namespace

BindSteps& bindSteps() {
    static BindSteps steps;
    return steps;
}

HRESULT bindJavaObject(BSTR jvmNameText, BSTR javaClassText, REFIID riid, void** out) {
    writeLog(context, "Getting the JVM");
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const std::string jvmName = zq::bstrToAnsi(jvmNameText);
    const bool detachClass = zq::bstrToAnsi(javaClassText) == detachClassName;
    const bool dontCache = settings().dontCacheJvmRefOn();

    if (zq::ComPtr<IBraxoniaJvm2> cached = zq::ComPtr<IBraxoniaJvm2>::attach(getJvmPtr(jvmName))) {
        if (detachClass) return detach(cached.get(), out);
        bool noObject = false;
        HRESULT hr = createObject(cached.get(), jvmNameText, javaClassText, riid, out, noObject);
        cached.reset();
        if (!noObject || !isReconnectError(hr)) return hr;
        setJvmPtr(jvmName, nullptr);  // the JVM's process went away: connect again
    }

    zq::ComPtr<IBraxoniaJvm2> jvm = connectOrLaunch(jvmName);
    if (!jvm) return MK_E_NOOBJECT;
    if (detachClass) {
        HRESULT hr = detach(jvm.get(), out);
        jvm.reset();
        // With dontCacheJvmRef on, no bind leaves a cached reference, a detach included.
        if (dontCache) setJvmPtr(jvmName, nullptr);
        return hr;
    }
    bool noObject = false;
    HRESULT hr = createObject(jvm.get(), jvmNameText, javaClassText, riid, out, noObject);
    jvm.reset();
    if (isServerUnavailable(hr)) {
        writeLog(context, "launchJvm Failed. SERVER_UNAVAILABLE");
        setJvmPtr(jvmName, nullptr);
    }
    if (dontCache) setJvmPtr(jvmName, nullptr);
    if (hr == S_OK) return S_OK;
    writeLog(context, "launchJvm Failed. NOOBJECT 2");
    return MK_E_NOOBJECT;
}

}  // namespace braxmk
