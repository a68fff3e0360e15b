// Registration of a running JVM for the companion library: the `manualDetach` flag of its
// key, a fresh `uuid` under which the JVM object enters the running object table, and the
// `objref` display name that binds to it. Free of JNI; registerJvm reports the outcome.
#pragma once

#include <windows.h>

#include <string>

namespace zq::bridge {

// The query registerJvm makes: a 3-byte buffer, on when the query succeeds. The empty
// flag and texts of up to three bytes as stored count; "yes" stored with its terminator
// (four bytes) or a REG_DWORD does not.
bool manualDetachRequested(HKEY jvmKey);

enum class JvmRegistrationStep {
    openKey,
    createGuid,
    guidText,
    writeUuid,
    createMoniker,
    bindContext,
    displayName,
    writeObjref,
    done,
};

struct JvmRegistration {
    JvmRegistrationStep failedAt = JvmRegistrationStep::done;
    LONG status = 0;           // the Win32 status or HRESULT of the failed step
    HRESULT activeObject = S_OK;  // RegisterActiveObject; its failure does not stop the rest
    DWORD activeCookie = 0;
    GUID uuid{};
    std::string uuidText;
    std::string displayName;
};

using CreateObjrefMonikerFn = HRESULT(WINAPI*)(IUnknown* object, IMoniker** moniker);

// Writes `uuid`, registers `jvm` as the active object of that GUID (strongly, never
// revoked) and writes `objref`, in that order; stops at the first failing step except
// the registration in the running object table.
JvmRegistration registerRunningJvm(const std::string& jvmName, IUnknown* jvm, CreateObjrefMonikerFn createObjref);

}  // namespace zq::bridge
