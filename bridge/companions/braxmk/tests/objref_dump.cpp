// Prints the objref display name for a binding: objref_dump <binding> <0|1 authenticated>.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bootstrap_objref.h"
#include "settings.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    braxmk::settings().makeAuthenticatedCalls = argv[2];
    char binding[4096] = {};
    std::strncpy(binding, argv[1], sizeof binding - 1);
    char text[4096];
    if (!braxmk::createMonikerDisplayName(text, sizeof text, binding, sizeof binding)) return 1;
    std::printf("%s\n", text);
    return 0;
}
