// Windows Sockets start-up and the resolver calls BraxMk and the tools use.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <string>

TEST(Winsock, StartupServesTwoTwoForAHigherRequest) {
    WSADATA data{};
    // The low byte is the major version and the high byte the minor, so 0x0302 asks for 2.3.
    ASSERT_EQ(WSAStartup(0x0302, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    EXPECT_EQ(data.wHighVersion, 0x0202);
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    // Start-ups are counted: two successful calls need two clean-ups, and both must succeed.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(Winsock, ResolvesLocalhostAndRefusesAnUnknownName) {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(0x0302, &data), 0);
    hostent* host = gethostbyname("localhost");
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    in_addr address;
    // Copied out at once, because the next gethostbyname call may reuse the storage behind host.
    memcpy(&address, host->h_addr_list[0], sizeof address);
    EXPECT_EQ(std::string(inet_ntoa(address)), "127.0.0.1");
    // The .invalid domain is reserved and never resolves.
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    char name[256] = {};
    EXPECT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_NE(name[0], '\0');
    EXPECT_EQ(WSACleanup(), 0);
}
