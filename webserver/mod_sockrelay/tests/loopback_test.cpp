// The relay library as a host loads it, against the independent loopback server. Each
// scenario runs in a process of its own (the relay starts once per process).
#include <sys/resource.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "loopback_server.h"
#include "relay_host.h"

namespace sockrelay::test {
namespace {

using namespace std::chrono_literals;
using host::HostConnection;
using host::RelayHost;

// The frame a text message of a connection must become, built from the format alone.
std::string Frame(char type, const std::string& id, const std::string* text = nullptr) {
    // The length counts everything after its own separator. With an eight-character id, "hello"
    // gives 2 + 8 + 1 + 5 = 16, so "16;2;<id>;hello". A null text leaves out the last separator
    // ("10;1;<id>"), while an empty text keeps it ("11;2;<id>;").
    std::string payload = std::string(1, type) + ";" + id;
    if (text) payload += ";" + *text;
    return std::to_string(payload.size()) + ";" + payload;
}
std::string OpenFrame(const std::string& id) { return Frame('1', id); }
std::string DataFrame(const std::string& id, const std::string& text) { return Frame('2', id, &text); }
std::string CloseFrame(const std::string& id) { return Frame('4', id); }

// User and system time of all threads in this process, the test's own included. The loopback
// server is a separate process and doesn't count.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool IsAsan() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

struct Settings {
    int poolSize = 4;
    int queueSize = 16;
    int retryMs = 50;
    bool serverDown = false;
    bool echo = false;
};

class Scenario : public ::testing::Test {
protected:
    // The order matters: the server must run before its port can be written to config.ini, and the
    // file must be complete before the library loads. The function returns void because
    // ASSERT_TRUE needs that.
    void Start(const Settings& settings) {
        server_ = std::make_unique<LoopbackServer>(settings.serverDown);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The suite name comes from the alias given to TEST_F, such as Framing, so each scenario
        // gets its own directory as long as a suite holds one test.
        dir_ = std::filesystem::absolute("scratch") / info->test_suite_name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the library is loaded.
        std::ofstream(dir_ / "config.ini", std::ios::binary)
            << "Host=127.0.0.1\r\nPort=" << server_->Port() << "\r\nConnectionPoolSize=" << settings.poolSize
            << "\r\nMessageQueueSize=" << settings.queueSize << "\r\nPacketSize=8192\r\nLogLevel=info\r\n"
            << "FirstOpenWaitMs=0\r\nServerRetryMs=" << settings.retryMs << "\r\nMaxFrameLength=1048576\r\n";
        // Sent before the relay is loaded, so the first frame already meets a server that echoes.
        if (settings.echo) server_->Command("ECHO 1");
        std::string error;
        ASSERT_TRUE(host_.Load(ZQ_SOCKRELAY_LIBRARY, (dir_ / "mod_sockrelay.so").string(), error)) << error;
    }

    // Opens a connection and learns its identifier and server connection from its open frame.
    struct Opened {
        HostConnection* connection;
        std::string id;
        int serverConnection;
    };
    Opened Open() {
        // The count before opening is the index of the new frame: with 3 frames present it waits
        // for 4 and reads at(3). This works only while no other connection is sending, so calls
        // must not overlap with other traffic.
        const std::size_t before = server_->Events("FRAME").size();
        HostConnection* connection = host_.Open();
        EXPECT_TRUE(server_->WaitForCount("FRAME", before + 1));
        const ServerEvent open = server_->Events("FRAME").at(before);
        // 10 is the payload length of an open frame: the type, a separator and eight characters of
        // identifier. The identifier therefore starts at offset 5.
        EXPECT_EQ(open.bytes.substr(0, 5), "10;1;");
        return {connection, open.bytes.substr(5), open.connection};
    }

    // The frames the server received from one connection of the relay, or from all.
    static std::vector<std::string> FramesOf(const std::string& id, const std::vector<ServerEvent>& events) {
        // This overload takes the events as an argument so that a WaitFor predicate can use it
        // while the server's mutex is held.
        std::vector<std::string> frames;
        for (const ServerEvent& e : events)
            if (e.kind == "FRAME" && e.bytes.find(";" + id) != std::string::npos) frames.push_back(e.bytes);
        return frames;
    }
    std::vector<std::string> FramesOf(const std::string& id) { return FramesOf(id, server_->Events()); }

    std::string Log() {
        std::ifstream in(dir_ / "sockrelay.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void ExpectNoBadFrames() {
        // Covers what the server has reported up to this call, so tests make it last.
        for (const ServerEvent& e : server_->Events("BAD")) ADD_FAILURE() << "bad frame: " << e.detail << " " << Hex(e.bytes);
    }

    // Members are destroyed in reverse order, so host_ goes before the server it is connected to.
    std::unique_ptr<LoopbackServer> server_;
    std::filesystem::path dir_;
    RelayHost host_;
};

bool ValidId(const std::string& id) {
    // The alphabet has 64 characters and leaves out the separator, so an identifier can't be
    // mistaken for two fields.
    static const std::string alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return id.size() == 8 && id.find_first_not_of(alphabet) == std::string::npos;
}

// --- frames byte for byte, both directions ------------------------------------------

using Framing = Scenario;

TEST_F(Framing, BytesBothWays) {
    Start({});
    // The table's own size must equal the structure this test was compiled with, or the two sides
    // disagree on its layout.
    EXPECT_EQ(host_.Table()->size, sizeof(RelayInterface));
    std::vector<Opened> opened;
    for (int i = 0; i < 4; ++i) opened.push_back(Open());
    std::set<int> serverConnections;
    for (const Opened& o : opened) {
        EXPECT_TRUE(ValidId(o.id)) << o.id;
        serverConnections.insert(o.serverConnection);
    }
    // Four connections on four workers: the load is spread.
    EXPECT_EQ(serverConnections.size(), 4u);

    const Opened& c = opened[0];
    std::string high;
    // The counter is an int because an unsigned char can't exceed 0xFF and the loop would not end.
    for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
    // Larger than the PacketSize of 8192 and well below the MaxFrameLength of 1048576.
    const std::string large(100000, 'L');
    struct Case {
        std::string sent;
        std::string text;  // what the frame carries
    };
    // Separators inside a text pass unchanged, since the length marks where the frame ends. Text
    // stops at the first zero byte: the five bytes "ab\0cd" become "13;2;<id>;ab". The explicit
    // length in that row keeps the zero in the std::string.
    const std::vector<Case> cases = {
        {"hello", "hello"},
        {"", ""},
        {"a;b;;c;", "a;b;;c;"},
        {high, high},
        {std::string("ab\0cd", 5), "ab"},
        {large, large},
    };
    for (const Case& k : cases) host_.Message(c.connection, k.sent);
    host_.Close(c.connection);
    // The 2 stands for the open and close frames, so the six texts make eight frames. Comparing
    // before they have all arrived would fail on a partial list.
    ASSERT_TRUE(server_->WaitFor(
        [&](const std::vector<ServerEvent>& events) { return FramesOf(c.id, events).size() == cases.size() + 2; }));
    std::vector<std::string> expected{OpenFrame(c.id)};
    for (const Case& k : cases) expected.push_back(DataFrame(c.id, k.text));
    expected.push_back(CloseFrame(c.id));
    EXPECT_EQ(FramesOf(c.id), expected);
    // Frames of one connection must stay on one server connection, since order isn't kept between
    // two sockets.
    for (const ServerEvent& e : server_->Events("FRAME")) {
        if (e.bytes.find(c.id) != std::string::npos) {
            EXPECT_EQ(e.connection, c.serverConnection);
        }
    }

    // From the server: each entry is sent as the bytes given, in pieces when piece is set.
    const Opened& d = opened[1];
    const std::string big(30000, 'B');
    std::string many;
    std::vector<std::string> manyTexts;
    // Fifty short frames go out in one send, so that a single read can hold many of them.
    for (int i = 0; i < 50; ++i) {
        manyTexts.push_back("m" + std::to_string(i));
        many += DataFrame(d.id, manyTexts.back());
    }
    struct FromServer {
        std::string bytes;
        std::size_t piece;
        std::vector<std::string> delivered;
    };
    // The 18 in the second row is 2 + 8 + 1 + 7 for "a;b;c;d". The row with an unknown identifier
    // expects its first frame to be dropped without disturbing the one behind it. Pieces of 1 byte
    // split even the length digits.
    const std::vector<FromServer> fromServer = {
        {DataFrame(d.id, "hello") + "10;2;" + d.id, 0, {"hello"}},  // the second frame has no text
        {"18;2;" + d.id + ";a;b;c;d", 0, {"a;b;c;d"}},
        {DataFrame(d.id, high), 0, {high}},
        {DataFrame(d.id, std::string("x\0y", 3)), 0, {"x"}},
        {DataFrame(d.id, ""), 0, {""}},
        {DataFrame("Unknown.", "dropped") + DataFrame(d.id, "after"), 0, {"after"}},
        {many, 0, manyTexts},
        {DataFrame(d.id, "split across reads"), 1, {"split across reads"}},
        {DataFrame(d.id, big), 1000, {big}},
    };
    std::vector<std::string> all;
    for (const FromServer& f : fromServer) {
        server_->Send(d.serverConnection, f.bytes, f.piece);
        all.insert(all.end(), f.delivered.begin(), f.delivered.end());
        // The count is cumulative, and the next row waits for this one. A message too many, say
        // from the frame without text, would shift the list and show in the full comparison below.
        ASSERT_TRUE(d.connection->WaitForMessages(all.size(), 20s));
    }
    EXPECT_EQ(d.connection->Received(), all);
    // Nothing went to the other connections.
    EXPECT_TRUE(opened[2].connection->Received().empty());
    // Starts at 1 because opened[0] was closed above.
    for (std::size_t i = 1; i < opened.size(); ++i) host_.Close(opened[i].connection);
    ExpectNoBadFrames();
}

// --- faults -------------------------------------------------------------------------

using ServerDown = Scenario;

TEST_F(ServerDown, AtStartAndComingBack) {
    Start({.poolSize = 2, .queueSize = 8, .retryMs = 50, .serverDown = true});
    // Uses the host directly: the fixture's Open waits for an open frame, which can't arrive while
    // the server is down.
    std::vector<HostConnection*> connections{host_.Open(), host_.Open()};
    // Two connections with one open frame and three messages each make eight frames. They fit a
    // queue of 8 even if both connections share it, so these calls need not block.
    for (int i = 0; i < 3; ++i)
        for (HostConnection* c : connections) host_.Message(c, "queued " + std::to_string(i));
    // While the server is down the relay waits without spinning.
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(300ms);  // the window over which spinning would show
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // For a 300 ms window the limit is about 75 ms of processor time; one spinning thread would
    // use close to the whole window.
    EXPECT_LT(cpu, 0.25 * wall);
    EXPECT_NE(Log().find("cannot connect"), std::string::npos);

    server_->Command("LISTEN");
    // Every frame queued while the server was down arrives, in order, on the new connections.
    ASSERT_TRUE(server_->WaitForCount("FRAME", 8));
    std::map<std::string, std::vector<std::string>> byId;
    // The identifier starts three characters after the first separator, past the separator, the
    // type and another separator. In "19;2;<id>;queued 0" that is 2 + 3 = 5, and it holds for any
    // number of length digits.
    for (const ServerEvent& e : server_->Events("FRAME")) byId[e.bytes.substr(e.bytes.find(';') + 3, 8)].push_back(e.bytes);
    ASSERT_EQ(byId.size(), 2u);
    for (const auto& [id, frames] : byId) {
        EXPECT_EQ(frames, (std::vector<std::string>{OpenFrame(id), DataFrame(id, "queued 0"), DataFrame(id, "queued 1"),
                                                    DataFrame(id, "queued 2")}));
    }
    for (HostConnection* c : connections) host_.Close(c);
    ExpectNoBadFrames();
}

using ServerCloses = Scenario;

TEST_F(ServerCloses, MidFrameBothWays) {
    // With one worker the server's connections follow one another, so the numbers 1, 2 and 3 below
    // are known in advance.
    Start({.poolSize = 1, .echo = true});
    Opened c = Open();
    for (int i = 0; i < 3; ++i) {
        host_.Message(c.connection, "before " + std::to_string(i));
        // Waiting for each echo makes sure these frames have been read in full before the cut is
        // set up.
        ASSERT_TRUE(c.connection->WaitForMessages(i + 1, 20s));
    }
    // The server reads 7 bytes of the next frame and closes.
    server_->Command("CUT 1 7");
    host_.Message(c.connection, "cut by the server");
    ASSERT_TRUE(server_->WaitForCount("CUT", 1));
    // The frame starts "28;2;", so the seven bytes are that prefix and the first two characters of
    // the identifier.
    EXPECT_EQ(server_->Events("CUT").at(0).bytes, DataFrame(c.id, "cut by the server").substr(0, 7));
    // A message sent before the new connection exists could be lost with the old one. The cut
    // message itself is not expected again: the lists below don't contain it.
    ASSERT_TRUE(server_->WaitForCount("ACCEPT", 2));
    for (int i = 0; i < 3; ++i) {
        host_.Message(c.connection, "after " + std::to_string(i));
        // The three "before" echoes count too, so the first "after" is message 4.
        ASSERT_TRUE(c.connection->WaitForMessages(4 + i, 20s));
    }

    // The server sends half a frame and closes: the half is dropped, the next connection
    // starts clean.
    server_->Command("ECHO 0");
    // Nine bytes are "23;2;" and half of the identifier. If the relay kept them across the
    // reconnect, the 23 would swallow the start of the next frame and "whole" would not arrive.
    server_->Send(2, DataFrame(c.id, "half a frame").substr(0, 9));
    server_->Command("CLOSE 2");
    ASSERT_TRUE(server_->WaitForCount("ACCEPT", 3));
    server_->Send(3, DataFrame(c.id, "whole"));
    ASSERT_TRUE(c.connection->WaitForMessages(7, 20s));
    host_.Close(c.connection);
    // The close frame is the last one expected, so the lists can be compared once it is there.
    ASSERT_TRUE(server_->WaitFor([&](const std::vector<ServerEvent>& events) {
        return std::any_of(events.begin(), events.end(), [&](const ServerEvent& e) { return e.bytes == CloseFrame(c.id); });
    }));

    EXPECT_EQ(c.connection->Received(), (std::vector<std::string>{"before 0", "before 1", "before 2", "after 0",
                                                                   "after 1", "after 2", "whole"}));
    std::vector<std::string> onFirst, onSecond;
    // onSecond takes everything that didn't arrive on connection 1. The close frame, sent after
    // the second reconnect, lands there too.
    for (const ServerEvent& e : server_->Events("FRAME")) (e.connection == 1 ? onFirst : onSecond).push_back(e.bytes);
    EXPECT_EQ(onFirst, (std::vector<std::string>{OpenFrame(c.id), DataFrame(c.id, "before 0"), DataFrame(c.id, "before 1"),
                                                 DataFrame(c.id, "before 2")}));
    EXPECT_EQ(onSecond, (std::vector<std::string>{DataFrame(c.id, "after 0"), DataFrame(c.id, "after 1"),
                                                  DataFrame(c.id, "after 2"), CloseFrame(c.id)}));
    ExpectNoBadFrames();
}

using SlowServer = Scenario;

TEST_F(SlowServer, BackPressureDropsNothing) {
    constexpr int kMessages = 400;
    // 400 messages of 16 KiB offer about 6.25 MiB, more than the 4 MiB allowed for heap growth
    // below.
    const std::string payload(16 * 1024, 'p');
    Start({.poolSize = 1, .queueSize = 4});
    Opened c = Open();
    server_->Command("PAUSE 1");
    const std::size_t heapBefore = mallinfo2().uordblks;
    // Counts the calls that have returned, so it stands still while Message blocks.
    std::atomic<int> sent{0};
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            host_.Message(c.connection, std::to_string(i) + ":" + payload);
            ++sent;
        }
    });
    // The sender stops once the socket buffers and the queue are full.
    int last = -1;
    // Ends after four looks in a row without progress, about 200 ms. Starting last at -1 keeps the
    // first look from counting as stable.
    for (int stable = 0; stable < 4; std::this_thread::sleep_for(50ms)) {
        const int now = sent;
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
    // A count of 400 would mean that the sender was never held back and the test showed nothing.
    EXPECT_LT(last, kMessages);
    // AddressSanitizer replaces the allocator, so mallinfo2 doesn't describe the heap in such a
    // build.
    if (!IsAsan()) {
        // Bounded: the queue's frames and what the socket buffers hold, not all that was offered.
        EXPECT_LT(mallinfo2().uordblks - heapBefore, 4u * 1024 * 1024);
    }
    // Must come before the join: the sender is blocked until the server reads again.
    server_->Command("RESUME 1");
    sender.join();
    host_.Close(c.connection);
    ASSERT_TRUE(server_->WaitForCount("FRAME", kMessages + 2, 60s));
    const std::vector<std::string> frames = FramesOf(c.id);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kMessages + 2));
    // Index 0 is the open frame, so message i is at i + 1. The number at the front of each text
    // makes a lost, repeated or swapped message show up.
    for (int i = 0; i < kMessages; ++i) ASSERT_EQ(frames[i + 1], DataFrame(c.id, std::to_string(i) + ":" + payload));
    EXPECT_EQ(frames.back(), CloseFrame(c.id));
    ExpectNoBadFrames();
}

using ManyConnections = Scenario;

TEST_F(ManyConnections, ThousandAtOnceAcrossThePool) {
    constexpr int kThreads = 10, kPerThread = 100;
    Start({.poolSize = 4, .queueSize = 64, .echo = true});
    std::vector<std::thread> threads;
    std::atomic<int> unanswered{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<HostConnection*> mine;
            // All hundred are opened before the first message, so that many connections are in use
            // together. The fixture's Open can't serve here, because it expects no other traffic.
            for (int i = 0; i < kPerThread; ++i) mine.push_back(host_.Open());
            for (int i = 0; i < kPerThread; ++i) {
                host_.Message(mine[i], "first " + std::to_string(t) + "/" + std::to_string(i));
                host_.Message(mine[i], "second " + std::to_string(t) + "/" + std::to_string(i));
            }
            for (int i = 0; i < kPerThread; ++i) {
                const std::string tag = std::to_string(t) + "/" + std::to_string(i);
                // Each connection must get exactly its own two texts, in order. A timeout and a
                // wrong or foreign text both count as unanswered, and the total is checked once
                // the threads have ended.
                if (!mine[i]->WaitForMessages(2, 60s) ||
                    mine[i]->Received() != std::vector<std::string>{"first " + tag, "second " + tag})
                    ++unanswered;
                host_.Close(mine[i]);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(unanswered, 0);
    constexpr std::size_t kConnections = kThreads * kPerThread;
    // Each connection sends an open frame, two messages and a close frame, 4000 in all.
    ASSERT_TRUE(server_->WaitForCount("FRAME", kConnections * 4, 60s));
    std::map<std::string, std::vector<std::string>> byId;
    std::map<std::string, std::set<int>> serverConnectionsOf;
    std::map<int, int> idsPerServerConnection;
    for (const ServerEvent& e : server_->Events("FRAME")) {
        const std::string id = e.bytes.substr(e.bytes.find(';') + 3, 8);
        // Keeps just the type character, so a connection's history reads "1", "2", "2", "4".
        byId[id].push_back(e.bytes.substr(e.bytes.find(';') + 1, 1));
        // insert reports true the first time an identifier is seen on a server connection, so this
        // counts identifiers and not frames.
        if (serverConnectionsOf[id].insert(e.connection).second) ++idsPerServerConnection[e.connection];
    }
    EXPECT_EQ(byId.size(), kConnections);
    for (const auto& [id, types] : byId) {
        EXPECT_EQ(types, (std::vector<std::string>{"1", "2", "2", "4"})) << id;
        EXPECT_EQ(serverConnectionsOf[id].size(), 1u) << id;
    }
    ASSERT_EQ(idsPerServerConnection.size(), 4u);
    // An even spread would be 250 per worker. The bound of 100 allows for uneven timing but not
    // for an idle or nearly idle worker.
    for (const auto& [connection, ids] : idsPerServerConnection) EXPECT_GE(ids, 100) << "worker connection " << connection;
    ExpectNoBadFrames();
}

using MalformedFrames = Scenario;

TEST_F(MalformedFrames, ResetTheConnectionAndRecover) {
    Start({.poolSize = 1});
    Opened c = Open();
    const std::string id = c.id;
    // Each entry spoils the length field in another way: a sign, letters, no digits, a number too
    // large for 64 bits, one above the limit of 1048576, an endless run of digits, and a letter
    // after valid digits.
    const std::vector<std::string> malformed = {
        "-5;2;" + id + ";x",
        "abc;2;" + id + ";x",
        ";2;" + id + ";x",
        "99999999999999999999999;2;" + id + ";x",
        "2000000;2;" + id + ";x",  // above the configured limit
        std::string(30, '7'),      // digits that never end in a separator
        "12x",
    };
    std::vector<std::string> expected;
    int connection = 1;
    for (const std::string& bad : malformed) {
        const std::string good = "good before " + std::to_string(connection);
        // One send carries a good frame, the bad bytes and another good frame. The first must
        // still be delivered. The last must not, because after a bad length the relay can't tell
        // where the next frame begins.
        server_->Send(connection, DataFrame(id, good) + bad + DataFrame(id, "never delivered"));
        expected.push_back(good);
        ASSERT_TRUE(c.connection->WaitForMessages(expected.size(), 20s));
        // The relay resets the connection and connects again.
        ASSERT_TRUE(server_->WaitForCount("EOF", connection)) << Hex(bad);
        // In the first pass this waits for one end of file and a second accept. The next send then
        // goes to the new connection by its number.
        ASSERT_TRUE(server_->WaitForCount("ACCEPT", connection + 1)) << Hex(bad);
        ++connection;
    }
    // The host's connection outlives the resets: the same identifier still receives on the eighth
    // server connection.
    server_->Send(connection, DataFrame(id, "after all"));
    expected.push_back("after all");
    ASSERT_TRUE(c.connection->WaitForMessages(expected.size(), 20s));
    EXPECT_EQ(c.connection->Received(), expected);
    EXPECT_NE(Log().find("malformed frame from the server; connection reset"), std::string::npos);

    // Idle afterwards: no thread spins.
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    // The limit for this window is about 50 ms of processor time, which a thread retrying or
    // polling without a pause would exceed.
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(CpuSeconds() - cpuBefore,
              0.25 * std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count());
    host_.Close(c.connection);
    ExpectNoBadFrames();
}

}  // namespace
}  // namespace sockrelay::test
