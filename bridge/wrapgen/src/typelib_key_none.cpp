// The Linux build reads no type libraries (its platform layer has no type-library reader):
// every path has no LIBID there, so the settings skip type-library rows that need one.
#include "wrapgen/typelib_registry.h"

namespace wrapgen {

std::string GetTypelibKey(const std::string&) { return {}; }

}  // namespace wrapgen
