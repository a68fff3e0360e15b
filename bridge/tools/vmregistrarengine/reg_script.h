// REGEDIT4 sections of a key and its subkeys, written so that the file imports to the
// same values: string data escapes backslashes and double quotes, and a string holding
// a line break (which a quoted REGEDIT4 line cannot carry) is written as hex(1) bytes.
#pragma once

#include <windows.h>

#include <string>

namespace vmregistrar {

struct RegScriptTexts {
    std::string subkeyNotOpened;  // in place of a subkey that cannot be opened
    std::string notAString;       // in place of a value that is not a string
};

// "[path]", one line per value in enumeration order, then each subkey depth first.
void appendRegScriptSection(HKEY key, const std::string& path, const RegScriptTexts& texts, std::string& out);

// One value line: "name" = "data" (or "name"=hex(1):... with a line break in the data).
std::string regScriptStringLine(const std::string& name, const std::string& data);

}  // namespace vmregistrar
