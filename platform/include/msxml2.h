#pragma once
#include <windows.h>
#include "zqplat/xml_document.h"
