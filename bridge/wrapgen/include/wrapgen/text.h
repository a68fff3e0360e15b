// The generator keeps its texts as UTF-8; COM hands them over as BSTRs.
#pragma once

#include <windows.h>

#include <string>

#include "zq/bstr.h"

namespace wrapgen {

std::string toUtf8(BSTR text);  // a null BSTR is the empty text
zq::Bstr toBstr(const std::string& utf8);

}  // namespace wrapgen
