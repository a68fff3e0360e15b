// The mode dispatch: the JVM's key alone says how its JVM object is reached.
#include <zq/bridge_registry.h>
#include <zq/registry_key.h>

#include <string>

#include "connection_modes.h"
#include "inproc_jvm.h"
#include "log.h"

namespace braxmk {

IUnknown* connectToJvm(const char* jvmName, const SetJvmPtr& setJvmPtr) {
    using namespace zq::bridge;
    const char context[] = "BraxoniaMoniker:connectToJvm";
    zq::UniqueHkey key;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, jvmKeyPath(jvmName).c_str(), 0, KEY_READ, key.put());
    if (logReturned(context, "RegOpenKeyEx", static_cast<unsigned long>(status), status != ERROR_SUCCESS)) {
        return nullptr;
    }
    IUnknown* jvm = nullptr;
    if (!readFlag(key.get(), isNativeValue)) {
        writeLog(context, "JVM has been set up to run in DCOM mode.");
        jvm = connectToDCOMJvm(key.get());
    } else {
        writeLog(context, "JVM has been set up to run in native mode.");
        // A path too long for this buffer does not count: the JVM is then out of process.
        ReadResult inproc = readValue(key.get(), inprocValue, inprocModeBufferSize);
        writeLog(context, "RegQueryValueEx for inproc returned 0x%x", static_cast<unsigned>(inproc.status));
        if (!inproc.ok()) {
            writeLog(context, "JVM has been set up to run out of proc.");
            jvm = connectToNativeOutOfProcJvm(key.get());
        } else {
            writeLog(context, "JVM has been set up to run in proc.");
            jvm = connectToNativeInProcJvm(key.get(), inproc.text.c_str(), jvmName);
        }
    }
    key.reset();
    return setJvmPtr(jvm);
}

}  // namespace braxmk
