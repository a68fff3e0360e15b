// Accounts in the report: the process's user and groups, and the access lists of the
// DCOM permission values.
#pragma once

#include <windows.h>

#include <string>

namespace configprobe {

// The system's English text for an error, without its line end.
std::string systemErrorText(DWORD error);

// The thread's token (opened as the process) or the process's: its user, then its enabled
// groups with the prefix "  ".
void PrintTokenUserAndGroups();

// The access list of the security descriptor stored in the binary value `name` of `key`.
void PrintPermissionValue(HKEY key, const std::string& name, const std::string& prefix);

}  // namespace configprobe
