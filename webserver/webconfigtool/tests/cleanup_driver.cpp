// Cleans one file for one site, for the script test: prints the result word.
#include <cstdio>

#include "config_cleanup.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: cleanup_driver <applicationHost.config> <site>\n", stderr);
        return 2;
    }
    using zq::webconfig::CleanupResult;
    const zq::webconfig::CleanupOutcome outcome = zq::webconfig::clearRemoveElements(argv[1], argv[2]);
    const char* words[] = {"no-file", "unchanged", "rewritten", "malformed", "write-failed"};
    std::printf("%s %s\n", words[static_cast<int>(outcome.result)], outcome.detail.c_str());
    return 0;
}
