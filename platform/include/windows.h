// Windows API subset of the Linux platform layer (our own; see zqplat/).
#pragma once
#include "zqplat/base.h"
#include "zqplat/errors.h"
#include "zqplat/kernel.h"
#include "zqplat/process.h"
#include "zqplat/registry.h"
#include "zqplat/com.h"
#include "zqplat/oleauto.h"
#include "zqplat/user.h"
#include "zqplat/objects.h"
#include "zqplat/monikers.h"
