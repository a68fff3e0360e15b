// The model of one type information: its variables as properties, its functions as
// methods, in the order the type information gives them.
#pragma once

#include <oaidl.h>

#include <memory>
#include <string>

#include "interface_model.h"

namespace typeinspector {

// The VARTYPE a type description carries once pointers and arrays are followed.
VARTYPE unwrap(const TYPEDESC& type);

// Null only when the type attributes cannot be read.
std::unique_ptr<CInterface> buildInterfaceInfo(ITypeInfo* info, const std::string& progId,
                                               const std::string& classIdText);

}  // namespace typeinspector
