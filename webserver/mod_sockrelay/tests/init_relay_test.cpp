// Starting the relay with settings that allow no worker: InitRelay fails, says why in the
// log beside the library, and opens still get handles that forward nothing.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "relay.h"

namespace sockrelay::test {
namespace {

// A row is one start that must fail. name is both the failure label and a directory name, so it
// has to be unique and valid as a path component. logLine is searched as a substring, so anything
// the log puts around it doesn't matter.
struct InitCase {
    const char* name;
    const char* config;  // nullptr: no config.ini
    const char* logLine;
};

// The rows from "no workers" on put one value out of range and keep the others usable, so the
// expected line can come from that value alone. The "empty" row sets nothing at all, and the pool
// size is the setting its line must name, with the value 0.
const InitCase kCases[] = {
    {"missing", nullptr, "config.ini; the relay has no workers"},
    {"empty", "", "ConnectionPoolSize 0 is out of range; no workers"},
    {"no workers", "Host=127.0.0.1\r\nPort=1\r\nConnectionPoolSize=0\r\nMessageQueueSize=4\r\n",
     "ConnectionPoolSize 0 is out of range; no workers"},
    {"negative pool", "Port=1\r\nConnectionPoolSize=-2\r\nMessageQueueSize=4\r\n",
     "ConnectionPoolSize -2 is out of range; no workers"},
    {"negative port", "Port=-1\r\nConnectionPoolSize=2\r\nMessageQueueSize=4\r\n", "Port -1 is out of range; no workers"},
    {"port above 16 bits", "Port=70000\r\nConnectionPoolSize=2\r\nMessageQueueSize=4\r\n",
     "Port 70000 is out of range; no workers"},
    {"no queue", "Port=1\r\nConnectionPoolSize=2\r\nMessageQueueSize=0\r\n",
     "MessageQueueSize 0 is out of range; no workers"},
    {"no frame length", "Port=1\r\nConnectionPoolSize=2\r\nMessageQueueSize=4\r\nMaxFrameLength=0\r\n",
     "MaxFrameLength 0 is out of range; no workers"},
};

TEST(InitRelayTest, SettingsThatAllowNoWorker) {
    // The vector is allocated and held by a static reference, so no destructor runs at exit and
    // the relays stay reachable for a leak checker.
    static auto& relays = *new std::vector<Relay*>;  // a relay is never torn down
    for (const InitCase& c : kCases) {
        const auto dir = std::filesystem::absolute("scratch") / "init" / c.name;
        // A log left by an earlier run could satisfy the search below even if this start wrote
        // nothing.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The test is on the pointer: nullptr writes no file, while "" creates an empty one.
        // Binary mode keeps the \r\n endings as given.
        if (c.config) std::ofstream(dir / "config.ini", std::ios::binary) << c.config;
        // No library is created at this path. It tells the relay which directory to use, and the
        // log is then expected there.
        std::string modulePath = (dir / "mod_sockrelay.so").string();

        relays.push_back(new Relay);
        Relay& relay = *relays.back();
        EXPECT_FALSE(relay.InitRelay(modulePath.c_str())) << c.name;
        std::ifstream log(dir / "sockrelay.log");
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.logLine), std::string::npos) << c.name << ": " << text;

        Connection* handle = relay.Open(nullptr);
        // The handle must be valid before it is passed on, so a null one ends the whole test here,
        // later rows included.
        ASSERT_NE(handle, nullptr) << c.name;
        relay.Message(handle, "x", 1);
        relay.Close(handle);
    }
}

}  // namespace
}  // namespace sockrelay::test
