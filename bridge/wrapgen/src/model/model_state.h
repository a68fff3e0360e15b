// The model's process-wide state, shared by the files that build it.
#pragma once

#include <set>
#include <string>
#include <unordered_map>

#include "wrapgen/model.h"
#include "wrapgen/options.h"

namespace wrapgen::detail {

inline bool option(long id) { return processOptions().flags[id]; }

// Name and documentation string of a member id (MEMBERID_NIL: the type itself).
void documentation(ITypeInfo* info, MEMBERID id, std::string* name, std::string* doc);

// The constant's value, or none for a variable that is not a constant (whose value slot
// holds an instance offset instead).
const VARIANT* constantValue(const VARDESC& desc);

}  // namespace wrapgen::detail
