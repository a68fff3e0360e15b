// The model as text, one line per type, member and parameter, for comparison with expected
// text and for reading in a failure report.
#pragma once

#include <string>

#include "host_path.h"

namespace wrapgen::testing {

std::string dumpModel();

// Lines naming what breaks the Java rules: a name that is no identifier or is reserved, a
// member repeated with the same parameter types in one interface, two constants of one name.
std::string modelViolations();

}  // namespace wrapgen::testing
