// The order in which the front ends hand the settings to the generator.
#pragma once

#include "wrapgen/options.h"
#include "wrapgen/settings.h"

namespace wrapgen {

// The console's settings-file mode: 2, 3, 5, 6, 8, 10, 12, 9, 11, 14, 15, 16, 17, 19, 20, each
// from the option of the same settings name; 1, 4, 7, 13 and 18 keep their defaults.
void ApplyConsoleSettings(CSettings& settings, CProxyGenerator& generator);

// The dialog program before each generation: 4 always on, then 1, 5, 7, 6, 14, 8, 3, 2, 10, 9,
// 11, 13, 15, 16, 17, 19, 20 from the settings, and last 18 off.
void ApplyDialogSettings(CSettings& settings, CProxyGenerator& generator);

}  // namespace wrapgen
