// serverlauncher: starts the server's JVM from its JVM configuration file.
#include <cstdio>
#include <new>

#include "front_end.h"

int main(int argc, char** argv) {
    try {
        return zq::launcher::jar_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Error: out of memory\n");
        return 1;
    }
}
