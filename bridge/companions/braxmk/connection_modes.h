// How BraxMk reaches the JVM object (an IBraxoniaJvm2) of a registered JVM: in the
// connection mode its key describes, or, when nothing answers, by starting its process.
#pragma once

#include <windows.h>

#include <functional>

struct IUnknown;

namespace braxmk {

// IBraxoniaJvm2 {652F3880-2C14-11D4-B75F-204C4F4F5020}.
inline const IID IID_IBraxoniaJvm2 = {0x652F3880, 0x2C14, 0x11D4, {0xB7, 0x5F, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};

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
