// The text of a description: one line per property and method, 8-bit, CR LF ends.
#pragma once

#include <string>

#include "interface_model.h"

namespace typeinspector {

std::string propertyText(const CProperty& property);
std::string methodText(const CMethod& method);
std::string interfaceText(const CInterface& description);

}  // namespace typeinspector
