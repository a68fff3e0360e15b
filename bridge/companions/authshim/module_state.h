// What authshim holds for the life of the library.
#pragma once

#include <zq/module.h>

#include "security_package.h"

namespace authshim {

struct ModuleState {
    zq::UniqueModule resources;  // the language library: every text comes from it
    SecurityPackage package;
};

ModuleState& moduleState();

}  // namespace authshim
