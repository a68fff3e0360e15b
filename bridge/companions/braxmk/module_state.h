// Process-wide state that BraxMk sets when it is loaded.
#pragma once

#include <windows.h>

#include <string>

struct IGlobalInterfaceTable;

namespace braxmk {

HMODULE moduleHandle();
const std::string& modulePath();   // full file name, at most 4095 characters
std::string moduleFolder();        // modulePath() up to its last separator
IGlobalInterfaceTable* globalInterfaceTable();  // null when it could not be made

// The load and unload steps of DllMain.
void processAttach(HMODULE module);
void processDetach();

// The separator of PATH's list: ";" on Windows, ":" in a Linux process.
#ifdef _WIN32
inline constexpr char pathListSeparator = ';';
#else
inline constexpr char pathListSeparator = ':';
#endif

// Appends the folder to PATH (";" and the folder in quotes) when PATH reads into
// 4095 bytes and the result still fits them; otherwise PATH stays as it is.
void appendFolderToPath(const std::string& folder);

}  // namespace braxmk
