// Descriptions of a class named by its class identifier, its ProgID, both, or of a live
// dispatch interface. Every lookup that fails gives no description (or the empty text).
#pragma once

#include <oaidl.h>

#include <memory>
#include <string>

#include "interface_model.h"

namespace typeinspector {

// 36 lower-case hexadecimal digits and hyphens, no braces.
std::string uuidText(const GUID& id);

std::unique_ptr<CInterface> infoFromDispatch(IDispatch* object);
// Nothing checks that the ProgID belongs to the identifier.
std::unique_ptr<CInterface> infoFromClassId(const std::string& progId, const std::string& classIdText);
std::unique_ptr<CInterface> infoForClassId(const std::string& classIdText);
std::unique_ptr<CInterface> infoForProgId(const std::string& progId);

// The class identifier of a registered ProgID as uuidText, else "".
std::string clsidTextForProgId(const std::string& progId);
// The registry's ProgID of a class identifier text, else "".
std::string progIdForClassIdText(const std::string& classIdText);

}  // namespace typeinspector
