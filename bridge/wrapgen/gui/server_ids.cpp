// The identifiers of the server's type library, defined once.
#define INITGUID
#include <windows.h>

#include "generator_server.h"
