// Registry functions; in this layer they come with windows.h.
#pragma once
#include <windows.h>
