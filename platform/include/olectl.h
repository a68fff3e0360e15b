#pragma once
#include <windows.h>
#include "zqplat/connection_points.h"
