// The last two steps of both ways to an object reference's JVM object: parse the display
// name with the system's parser, then bind the moniker to IBraxoniaJvm2.
#pragma once

#include <objbase.h>

#include <string>

namespace braxmk {

// One reference for the caller, or null; each step and each failure is logged.
IUnknown* parseAndBindJvm(const char* context, IBindCtx* bindContext, const std::string& displayName);

}  // namespace braxmk
