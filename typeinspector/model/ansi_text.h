// The 8-bit texts of the model and the UTF-16 texts of COM, by the system's ANSI code page.
#pragma once

#include <zq/ansi_text.h>

namespace typeinspector {

using zq::bstrToAnsi;
using zq::toAnsi;
using zq::toBstr;

}  // namespace typeinspector
