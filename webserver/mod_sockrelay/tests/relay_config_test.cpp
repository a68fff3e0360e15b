/*
 * Checks ReadRelayConfig by writing ini text to disk and comparing both the settings it returns
 * and the lines it logs. Table walks the rows of Cases(): Write() turns a row's text into a file,
 * Read() loads it with a callback that collects the log, and ExpectSame() compares field by field.
 * Two more tests cover a file that cannot be opened and lines past 8191 characters. Expected
 * settings start from a default RelayConfig, so a row also shows that its other settings stay
 * untouched.
 */
#include <filesystem>
#include <fstream>

#include "apr_session.h"
#include "relay_config.h"

namespace sockrelay::test {
namespace {

struct ConfigCase {
    const char* name;
    const char* file;  // nullptr: no file at all
    RelayConfig expected;
    // The whole log in order, so an empty list also demands that nothing was logged. The expected
    // lines say config.ini although the table's files are named case0.ini and up, and they count
    // lines from 1.
    std::vector<std::string> log;
};

// Starts from the defaults, so a row names only the fields it changes. The parameter is a plain
// function pointer, which a lambda converts to only while it captures nothing.
RelayConfig With(void (*change)(RelayConfig&)) {
    RelayConfig config;
    change(config);
    return config;
}

const std::string kLongHost(8186, 'h');  // fills the 8191 characters of a line after "Host="

const std::vector<ConfigCase>& Cases() {
    static const std::vector<ConfigCase> cases = {
        {"empty", "", {}, {}},
        {"all keys",
         "Host=localhost\r\nPort=8500\r\nConnectionPoolSize=5\r\nPacketSize=4096\r\nMessageQueueSize=100\r\n"
         "LogLevel=debug\r\nRotationLimit=3\r\nMaxLogFileSize=10MB\r\n",
         With([](RelayConfig& c) {
             c.host = "localhost", c.port = 8500, c.poolSize = 5, c.packetSize = 4096, c.queueSize = 100;
             // These two text values are expected with their line end, while host above is
             // expected without one.
             c.logLevel = "debug\r\n", c.rotationLimit = 3, c.maxLogFileSize = "10MB\r\n";
         }),
         {}},
        {"host with a line feed only", "Host=server.example\n", With([](RelayConfig& c) { c.host = "server.example"; }), {}},
        {"host on the last line without line end", "Host=localhost", With([](RelayConfig& c) { c.host = "localhost"; }), {}},
        {"host keeps what follows an equals sign", "Host=a=b\r\n", With([](RelayConfig& c) { c.host = "a=b"; }), {}},
        {"leading blank: another key", " Host=localhost\r\n", {}, {}},
        {"keys are case-sensitive", "host=localhost\r\nPORT=1\r\n", {}, {}},
        {"unknown keys and lines ignored", "# settings\r\n[relay]\r\nColour=blue\r\nPort=7\r\n",
         With([](RelayConfig& c) { c.port = 7; }), {}},
        {"key without a value", "Port=\r\nHost=\r\nPort\r\n", {}, {}},
        {"digits then letters", "Port=8080abc\r\n", With([](RelayConfig& c) { c.port = 8080; }), {}},
        {"negative count", "ConnectionPoolSize=-3\r\n", With([](RelayConfig& c) { c.poolSize = -3; }), {}},
        {"zero count", "ConnectionPoolSize=0\r\n", {}, {}},
        {"not a number reads as 0", "Port=80\r\nPort=abc\r\n", {},
         {"config.ini line 2: Port value \"abc\" is not a number; read as 0"}},
        {"above 32 bits ignored", "MessageQueueSize=16\r\nMessageQueueSize=99999999999\r\n",
         With([](RelayConfig& c) { c.queueSize = 16; }),
         {"config.ini line 2: MessageQueueSize value \"99999999999\" is out of range; ignored"}},
        {"later lines win", "Port=1\r\nPort=2\r\n", With([](RelayConfig& c) { c.port = 2; }), {}},
        {"the relay's own waits", "FirstOpenWaitMs=0\r\nServerRetryMs=250\r\nMaxFrameLength=4096\r\n",
         With([](RelayConfig& c) { c.firstOpenWaitMs = 0, c.serverRetryMs = 250, c.maxFrameLength = 4096; }), {}},
    };
    return cases;
}

class ReadRelayConfigTest : public AprTest {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        const auto dir = std::filesystem::path("scratch") / "config";
        std::filesystem::create_directories(dir);
        const auto path = dir / name;
        // Binary mode keeps \r\n as written on platforms that translate line ends. The temporary
        // stream is destroyed at the end of this statement, which flushes and closes the file
        // before the path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::optional<RelayConfig> Read(const std::string& path, std::vector<std::string>& log) {
        return ReadRelayConfig(path, Pool(), [&](std::string_view line) { log.emplace_back(line); });
    }
};

// EXPECT rather than ASSERT lets one run report every differing field of a row. A new setting
// needs a line here, or a wrong value for it goes unnoticed.
void ExpectSame(const RelayConfig& a, const RelayConfig& b, const char* name) {
    EXPECT_EQ(a.host, b.host) << name;
    EXPECT_EQ(a.port, b.port) << name;
    EXPECT_EQ(a.poolSize, b.poolSize) << name;
    EXPECT_EQ(a.packetSize, b.packetSize) << name;
    EXPECT_EQ(a.queueSize, b.queueSize) << name;
    EXPECT_EQ(a.logLevel, b.logLevel) << name;
    EXPECT_EQ(a.rotationLimit, b.rotationLimit) << name;
    EXPECT_EQ(a.maxLogFileSize, b.maxLogFileSize) << name;
    EXPECT_EQ(a.firstOpenWaitMs, b.firstOpenWaitMs) << name;
    EXPECT_EQ(a.serverRetryMs, b.serverRetryMs) << name;
    EXPECT_EQ(a.maxFrameLength, b.maxFrameLength) << name;
}

TEST_F(ReadRelayConfigTest, Table) {
    int n = 0;
    for (const ConfigCase& c : Cases()) {
        std::vector<std::string> log;
        const auto config = Read(Write("case" + std::to_string(n++) + ".ini", c.file).string(), log);
        // Ends the test here, because the next line dereferences config.
        ASSERT_TRUE(config) << c.name;
        ExpectSame(*config, c.expected, c.name);
        EXPECT_EQ(log, c.log) << c.name;
    }
}

TEST_F(ReadRelayConfigTest, MissingFileReadsNothing) {
    std::vector<std::string> log;
    EXPECT_FALSE(Read("scratch/no-such-folder/config.ini", log));
    EXPECT_EQ(log, std::vector<std::string>{"cannot open scratch/no-such-folder/config.ini; the relay has no workers"});
}

TEST_F(ReadRelayConfigTest, OverlongLineKeepsItsStartAndNothingOfItsRest) {
    // A line longer than 8191 characters: its first 8191 count, the rest is not a line of its own.
    std::vector<std::string> log;
    const auto config = Read(Write("long.ini", "Host=" + kLongHost + "tail\r\nPort=5\r\n" + "Host=" +
                                                   std::string(9000, 'x') + "Port=6\r\n")
                                 .string(),
                             log);
    ASSERT_TRUE(config);
    // The second Host line wins: 5 characters of key plus 8186 of x make 8191, and the other 814 x
    // are dropped. Port=6 sits in that dropped rest, so port stays 5.
    EXPECT_EQ(config->host, std::string(8186, 'x'));
    EXPECT_EQ(config->port, 5);
}

}  // namespace
}  // namespace sockrelay::test
