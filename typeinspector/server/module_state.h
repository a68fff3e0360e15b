// What typeinspector keeps for the life of the module: its handle, its path, and the type
// information of its own interfaces (read once from its embedded type library).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace typeinspector {

void processAttach(HMODULE module);
// On an unload while the process goes on (FreeLibrary), the cached type information is
// handed back; at process exit oleaut32 may already be gone, so it is left.
void processDetach(bool processEnding);

const std::string& modulePath();

// Borrowed: the module keeps the reference. Null when the library cannot be read.
ITypeInfo* typeInfoOf(REFIID interfaceId);

}  // namespace typeinspector
