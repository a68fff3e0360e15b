// The host stand-in as a program: loads the relay, opens connections, sends each a set of
// messages and checks that the server's echoes come back byte for byte, then closes them.
//   relay_host_probe <library> <module path> <connections>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "relay_host.h"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    if (argc != 4) {
        std::fprintf(stderr, "usage: relay_host_probe <library> <module path> <connections>\n");
        return 2;
    }
    sockrelay::host::RelayHost host;
    std::string error;
    if (!host.Load(argv[1], argv[2], error)) {
        std::fprintf(stderr, "cannot load the relay: %s\n", error.c_str());
        return 1;
    }
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
    const std::vector<std::string> messages = {"hello", "", "a;b;;c", high, std::string(20000, 'w')};
    const int count = std::atoi(argv[3]);
    std::vector<sockrelay::host::HostConnection*> connections;
    for (int i = 0; i < count; ++i) connections.push_back(host.Open());
    for (auto* c : connections)
        for (const std::string& m : messages) host.Message(c, m);
    int failures = 0;
    for (auto* c : connections) {
        if (!c->WaitForMessages(messages.size(), 30s) || c->Received() != messages) {
            std::fprintf(stderr, "a connection did not get its echoes back unchanged\n");
            ++failures;
        }
        host.Close(c);
    }
    std::printf("%d connections relayed, %d failed\n", count, failures);
    return failures ? 1 : 0;
}
