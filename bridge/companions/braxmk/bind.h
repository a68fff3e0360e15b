// The bind of a BraxoniaMoniker: the JVM object from the cache or a connection (starting
// the JVM's process when nothing answers), then a new Java object of the class.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "connection_modes.h"

namespace braxmk {

// The class name that detaches the calling thread from the JVM instead of creating an
// object (compared with case).
inline constexpr char detachClassName[] = "BraxoniaDetachFromJVM";

// The steps a bind takes outside itself; tests replace them.
struct BindSteps {
    std::function<IUnknown*(const char* jvmName, const SetJvmPtr& setJvmPtr)> connect = connectToJvm;
    std::function<DWORD(const char* jvmName)> launch = launchJvm;
    std::function<void(DWORD milliseconds)> sleep = [](DWORD milliseconds) { Sleep(milliseconds); };
};
BindSteps& bindSteps();

// Tries after a launch, and the wait before each.
inline constexpr int launchRetries = 10;
inline constexpr DWORD launchRetryWait = 1000;

// The requested interface of a new Java object of javaClass in the JVM jvmName (names as
// BSTRs, as newInstance takes them), into out.
HRESULT bindJavaObject(BSTR jvmName, BSTR javaClass, REFIID riid, void** out);

}  // namespace braxmk
