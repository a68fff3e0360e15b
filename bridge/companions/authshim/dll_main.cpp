// Load and unload. Any step of the load that fails shows its box, and the library does
// not load.
#include <zq/jni/library_entry.h>
#include <zq/resource_library.h>

#include "module_state.h"

namespace authshim {

ModuleState& moduleState() {
    static ModuleState state;
    return state;
}

namespace {

bool onProcessAttach() {
    ModuleState& state = moduleState();
    state.resources.reset(LoadResourceLibrary("authshim"));
    if (!state.resources) {
        zq::showResourceLibraryFailure(*zq::resourceLibraryFailure("authshim"), GetLastError());
        return false;
    }
    if (std::optional<Failure> failure = loadSecurityPackage(state.package)) {
        show(state.resources.get(), *failure);
        return false;
    }
    return true;
}

}  // namespace
}  // namespace authshim

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) return authshim::onProcessAttach() ? TRUE : FALSE;
    if (reason == DLL_PROCESS_DETACH) authshim::moduleState().resources.reset();
    return TRUE;
}

ZQ_JNI_LIBRARY_ENTRY_POINT(DllMain)
