// How BraxMk reaches the JVM object (an IBraxoniaJvm2) of a registered JVM: in the
// connection mode its key describes, or, when nothing answers, by starting its process.
#pragma once

#include <windows.h>

#include <functional>

#include "jvm_interfaces.h"

struct IUnknown;

namespace braxmk {

// The bind's cache step: takes the caller's reference to what a mode returned (or null,
// which drops the cache) and returns what the bind may use.
using SetJvmPtr = std::function<IUnknown*(IUnknown* jvm)>;

// Reads HKLM's key of the JVM and dispatches on its mode; hands the result through
// setJvmPtr and returns what that returns. A key that does not open leaves the cache alone.
IUnknown* connectToJvm(const char* jvmName, const SetJvmPtr& setJvmPtr);

// The modes; each returns one reference for the caller, or null with the failure logged.
IUnknown* connectToDCOMJvm(HKEY jvmKey);
IUnknown* connectToNativeOutOfProcJvm(HKEY jvmKey);
IUnknown* ConnectToNativeOutOfProcJvm2(HKEY jvmKey);

// Starts the JVM's registered launch command; 0, or the registry or process error.
DWORD launchJvm(const char* jvmName);

}  // namespace braxmk
