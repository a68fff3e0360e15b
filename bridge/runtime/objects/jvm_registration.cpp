/*
 * Publishes a running JVM object through its registry key and COM's running object table.
 * registerRunningJvm carries one JvmRegistration through the steps; fail stamps it with the step
 * and its status and ends the sequence, so failedAt tells the caller how far it came. What was
 * written before a failure stays in the registry. One key handle, opened first, serves both
 * writes.
 */
#include "objects/jvm_registration.h"

#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>
#include <zq/registry_key.h>
#include <zq/task_memory.h>

namespace zq::bridge {

bool manualDetachRequested(HKEY jvmKey) {
    // size goes in as the buffer's capacity, so a longer value ends in ERROR_MORE_DATA and counts
    // as off.
    BYTE data[manualDetachBufferSize] = {};
    DWORD size = sizeof data;
    return RegQueryValueExA(jvmKey, manualDetachValue, nullptr, nullptr, data, &size) ==
           ERROR_SUCCESS;
}

namespace {

JvmRegistration& fail(JvmRegistration& r, JvmRegistrationStep step, LONG status) {
    r.failedAt = step;
    r.status = status;
    return r;
}

}  // namespace

JvmRegistration registerRunningJvm(const std::string& jvmName, IUnknown* jvm, CreateObjrefMonikerFn createObjref) {
    using Step = JvmRegistrationStep;
    JvmRegistration r;
    zq::UniqueHkey key;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, jvmKeyPath(jvmName).c_str(), 0,
                                KEY_ALL_ACCESS, key.put());
    if (status != ERROR_SUCCESS) return fail(r, Step::openKey, status);

    HRESULT hr = CoCreateGuid(&r.uuid);
    if (FAILED(hr)) return fail(r, Step::createGuid, hr);
    RPC_CSTR text = nullptr;
    status = UuidToStringA(&r.uuid, &text);
    if (status != 0 || text == nullptr) return fail(r, Step::guidText, status);
    r.uuidText = reinterpret_cast<const char*>(text);
    RpcStringFreeA(&text);
    status = writeText(key.get(), uuidValue, r.uuidText);
    if (status != ERROR_SUCCESS) return fail(r, Step::writeUuid, status);

    // Only recorded, because the objref below does not depend on the table entry; the caller has
    // to look at activeObject as well as failedAt.
    r.activeObject = RegisterActiveObject(jvm, r.uuid, ACTIVEOBJECT_STRONG, &r.activeCookie);

    if (createObjref == nullptr) return fail(r, Step::createMoniker, MK_E_NOOBJECT);
    zq::ComPtr<IMoniker> moniker;
    hr = createObjref(jvm, moniker.put());
    if (FAILED(hr)) return fail(r, Step::createMoniker, hr);
    zq::ComPtr<IBindCtx> bc;
    hr = CreateBindCtx(0, bc.put());
    if (FAILED(hr)) return fail(r, Step::bindContext, hr);
    zq::TaskMemString name;
    hr = moniker->GetDisplayName(bc.get(), nullptr, name.put());
    // A success code without a string is turned into E_FAIL, so that status never shows success
    // for a failed step and the loop below has text to read.
    if (FAILED(hr) || !name) return fail(r, Step::displayName, FAILED(hr) ? hr : E_FAIL);
    // An objref display name is "objref:", Base64 and a colon: ASCII in every code page.
    for (LPCOLESTR c = name.get(); *c != 0; ++c) r.displayName += *c < 0x80 ? static_cast<char>(*c) : '?';

    status = writeText(key.get(), objrefValue, r.displayName);
    if (status != ERROR_SUCCESS) return fail(r, Step::writeObjref, status);
    return r;
}

}  // namespace zq::bridge
