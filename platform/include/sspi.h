// The security support provider interface (declarations only).
#pragma once
#include <windows.h>

#include "zqplat/security.h"
