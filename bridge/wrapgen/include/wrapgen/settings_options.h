// Options taken from a settings file, in the order the front ends set them.
#pragma once

#include "wrapgen/options.h"
#include "wrapgen/settings.h"

namespace wrapgen {

// The dialog program's order before each generation (4 is always true, 18 last and false).
extern const long kDialogOptionOrder[19];
// The console's settings-file mode; 1, 4, 7, 13 and 18 are not read from the file.
extern const long kConsoleSettingsOrder[15];

// Sets each option of kConsoleSettingsOrder from the file's option of the same settings name.
void applyConsoleSettings(CProxyGenerator& generator, const CSettings& settings);

}  // namespace wrapgen
