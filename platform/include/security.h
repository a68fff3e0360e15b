// The security support provider interface (declarations only).
#pragma once
#include "sspi.h"
