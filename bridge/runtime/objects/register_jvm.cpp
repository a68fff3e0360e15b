/*
 * Reads a JVM's settings from its registry key and, when more is wanted, publishes the JVM object
 * and turns the outcome into Java exceptions or log lines. The work on the running object table
 * and the objref is left to registerRunningJvm, which knows no JNI; the order in which its
 * failures reach Java is decided here.
 */
#include "objects/register_jvm.h"

#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>
#include <zq/jni/utf_chars.h>
#include <zq/registry_key.h>

#include "core/runtime.h"
#include "jni/failures.h"
#include "jni/jni_cache.h"
#include "objects/jvm_registration.h"
#include "objects/object_refs.h"

namespace nativeinvoke {
void registerJvm(JNIEnv* env, jstring jvmName, jobject jvmObject, bool settingsOnly) {
    zq::jni::UtfChars name(env, jvmName);
    if (!name) return;
    {
        // The block closes this read-only handle before registerRunningJvm opens the key again
        // with full access, so a settings-only call needs no more than read rights.
        zq::UniqueHkey key;
        LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath(name.c_str()).c_str(), 0, KEY_READ,
                                    key.put());
        if (checkWin32Status("RegOpenKeyEx", env, static_cast<uint32_t>(status)) != 0) return;
        // The flag is only ever switched on here; a missing value leaves the setting as it was.
        if (zq::bridge::manualDetachRequested(key.get())) setManualDetach(true);
    }
    if (settingsOnly) return;

    // This reference ends with the function; the strong registration keeps one of its own.
    zq::ComPtr<IUnknown> jvm = zq::ComPtr<IUnknown>::attach(javaObjectToInterfaceFast(env, jvmObject, &IID_IUnknown));
    if (env->ExceptionCheck()) return;
    // Null without an exception, as for a null jvmObject or a released reference, would otherwise
    // go unreported.
    if (!jvm) {
        checkComResult("javaObjectToInterfaceFast", env, E_POINTER);
        return;
    }
    using Step = zq::bridge::JvmRegistrationStep;
    zq::bridge::JvmRegistration r = zq::bridge::registerRunningJvm(
        name.c_str(), jvm.get(), systemEntry<zq::bridge::CreateObjrefMonikerFn>(runtime.createObjrefMoniker));
    // These steps come before RegisterActiveObject, so activeObject still holds its initial S_OK
    // when one of them fails. Later steps wait for the second switch: if both the table
    // registration and writeObjref fail, Java sees only the former.
    switch (r.failedAt) {
    case Step::openKey: checkWin32Status("RegOpenKeyEx", env, static_cast<uint32_t>(r.status)); return;
    case Step::createGuid: throwRuntime(env, "CoCreateGuid failed"); return;
    case Step::guidText: throwRuntime(env, "UuidToString failed"); return;
    case Step::writeUuid: throwRuntime(env, "RegSetValueEx failed"); return;
    default: break;
    }
    // The table registration's failure is reported first; the rest went on regardless.
    if (FAILED(r.activeObject)) {
        checkComResult("RegisterActiveObject", env, r.activeObject);
        return;
    }
    switch (r.failedAt) {
    case Step::createMoniker:
    case Step::bindContext:
    case Step::displayName: checkComResult("objref display name", env, r.status); return;
    case Step::writeObjref: throwRuntime(env, "RegSetValueEx failed"); return;
    default: break;
    }
    // "Disength" kept on purpose: the line is matched as it is.
    logMessage(env, 3, "Disength is %d", static_cast<int>(r.displayName.size()));
    logMessage(env, 3, "Display Name is %s", r.displayName.c_str());
}

}  // namespace nativeinvoke
