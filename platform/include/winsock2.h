// Windows Sockets; in this layer the start-up functions and the C library resolver.
#pragma once
#include <windows.h>
#include "zqplat/winsock.h"
