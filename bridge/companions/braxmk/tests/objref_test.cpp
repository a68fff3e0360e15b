// The bootstrap OBJREF byte by byte, its display name, and the Base64 coder.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base64_coder.h"
#include "binding.h"
#include "bootstrap_objref.h"
#include "log.h"
#include "log_fixture.h"
#include "settings.h"

namespace {

using braxmk::Base64Coder;

std::string encoded(const std::string& bytes) {
    Base64Coder coder;
    coder.encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return coder.encodedText();
}

// Runs both forms of encode, bytes with a length and a plain C string, and then decodes the text
// back. The vectors cover input that ends on a full group of three bytes and input with one or two
// bytes left over.
TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(encoded(plain), text);
        Base64Coder coder;
        coder.encode(plain);
        EXPECT_STREQ(coder.encodedText(), text);
        ASSERT_TRUE(coder.decode(text));
        size_t length = 0;
        const unsigned char* bytes = coder.decodedBytes(&length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), plain);
    }
}

TEST(Base64, EveryByteValueAndLongInputRoundTrip) {
    std::string all;
    for (int round = 0; round < 40; ++round) {
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    }
    all += "xy";  // 10242 bytes: several buffer steps and a padded end
    std::string text = encoded(all);
    // Every started group of three bytes becomes four characters: 10242 bytes are 3414 groups and
    // give 13656 characters.
    EXPECT_EQ(text.size(), (all.size() + 2) / 3 * 4);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    Base64Coder coder;
    ASSERT_TRUE(coder.decode(text.c_str()));
    size_t length = 0;
    const unsigned char* bytes = coder.decodedBytes(&length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), all);
}

// Line breaks, spaces and tabs may stand anywhere, even inside a group of four characters.
TEST(Base64, DecodingDropsWhitespaceAndRefusesStrangers) {
    Base64Coder coder;
    ASSERT_TRUE(coder.decode("Zm9v\r\nYm Fy\t"));
    size_t length = 0;
    const unsigned char* bytes = coder.decodedBytes(&length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "foobar");
    // Refused are, in turn, a character outside the alphabet, a lone character that cannot make up
    // a byte, data after padding in two forms, and too much padding.
    for (const char* bad : {"Zm9v!", "Z", "Zg=x", "Zm=9v", "Zg==="}) EXPECT_FALSE(coder.decode(bad)) << bad;
}

// The coder's own buffers handed back to it: decoding its encoded text, encoding its decoded
// bytes (several buffer steps, so that preparing a buffer would also move it).
TEST(Base64, ItsOwnBuffersAreValidInput) {
    const std::string plain = std::string(5000, 'q') + "foobar";
    Base64Coder coder;
    coder.encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    // A copy, because the calls below overwrite the coder's own text.
    const std::string text = coder.encodedText();
    ASSERT_TRUE(coder.decode(coder.encodedText()));
    size_t length = 0;
    const unsigned char* bytes = coder.decodedBytes(&length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), plain);
    // The length may be left out by passing null; the one from the call above is still right.
    coder.encode(coder.decodedBytes(nullptr), length);
    EXPECT_EQ(coder.encodedText(), text);
    // The encoded text is now treated as plain input and encoded a second time; a fresh coder
    // working from the copy gives the expected result.
    coder.encode(coder.encodedText());
    EXPECT_EQ(coder.encodedText(), encoded(text));
}

std::vector<unsigned char> bytesOf(std::initializer_list<int> values) {
    std::vector<unsigned char> out;
    for (int v : values) out.push_back(static_cast<unsigned char>(v));
    return out;
}

std::vector<unsigned char> slice(const std::vector<unsigned char>& v, size_t offset, size_t size) {
    return std::vector<unsigned char>(v.begin() + static_cast<std::ptrdiff_t>(offset),
                                      v.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// Reads a 16-bit number with its low byte first, the byte order used throughout the objref.
unsigned word(const std::vector<unsigned char>& v, size_t offset) { return v[offset] | (v[offset + 1] << 8); }

TEST(BootstrapObjref, LayoutForALoopbackBinding) {
    std::vector<unsigned char> objref = braxmk::jvmBootstrapObjref("127.0.0.1[1350]", false);
    ASSERT_EQ(objref.size(), 112u);
    EXPECT_EQ(slice(objref, 0, 8), bytesOf({0x4D, 0x45, 0x4F, 0x57, 1, 0, 0, 0}));
    // The same interface ID as iidBraxoniaJvm2 in the JVM test. Its first three fields are stored
    // low byte first, so 0x652F3880 appears as 80 38 2F 65, and the last eight bytes keep their
    // order.
    EXPECT_EQ(slice(objref, 8, 16), bytesOf({0x80, 0x38, 0x2F, 0x65, 0x14, 0x2C, 0xD4, 0x11, 0xB7, 0x5F, 0x20, 0x4C,
                                             0x4F, 0x4F, 0x50, 0x20}));
    EXPECT_EQ(slice(objref, 24, 8), bytesOf({0x00, 0x10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(objref.begin() + 32, objref.begin() + 64), "BraxoniaTalkToMeWhatsAllThisThen");
    // Both numbers count 16-bit words from offset 68. 22 words end at 68 + 44 = 112, the size of
    // the whole objref; 18 words lead to 68 + 36 = 104, where the authenticated form puts its
    // entry.
    EXPECT_EQ(word(objref, 64), 22u);
    EXPECT_EQ(word(objref, 66), 18u);
    EXPECT_EQ(word(objref, 68), 7u);
    std::string address;
    // Each address character takes two bytes with a zero high byte. The 15 characters fill offsets
    // 70 to 99.
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(objref[71 + 2 * i], 0);
        address += static_cast<char>(objref[70 + 2 * i]);
    }
    EXPECT_EQ(address, "127.0.0.1[1350]");
    EXPECT_EQ(slice(objref, 100, 12), std::vector<unsigned char>(12, 0));

    std::vector<unsigned char> authenticated = braxmk::jvmBootstrapObjref("127.0.0.1[1350]", true);
    ASSERT_EQ(authenticated.size(), 112u);
    EXPECT_EQ(slice(authenticated, 104, 4), bytesOf({0x0A, 0x00, 0xFF, 0xFF}));
    // With the four bytes at 104 cleared, both forms must be equal, so authentication changes
    // nothing else.
    for (size_t i : {104u, 105u, 106u, 107u}) authenticated[i] = 0;
    EXPECT_EQ(authenticated, objref);
}

// The size is 68 + 2 * (length + 7) bytes. A binding of 983 characters gives exactly 2048; one
// more would need 2050 and yields an empty result.
TEST(BootstrapObjref, BindingLengthIsBoundedByTheAssemblyBuffer) {
    EXPECT_EQ(braxmk::jvmBootstrapObjref(std::string(983, '1'), false).size(), 2048u);
    EXPECT_TRUE(braxmk::jvmBootstrapObjref(std::string(984, '1'), false).empty());
}

class DisplayName : public LogFileTest {
protected:
    braxmk::LogClock clock() const override {
        return [] { return localTime(2026, 12, 21, 9, 5, 7); };
    }
};

TEST_F(DisplayName, EncodesTheObjrefAndLogsEachStep) {
    for (bool authenticated : {false, true}) {
        SCOPED_TRACE(authenticated);
        // Both passes write to the same file, so the lines of the first must go before the second.
        std::remove(log_.c_str());
        braxmk::settings().makeAuthenticatedCalls = authenticated ? "1" : "";
        char binding[4096] = "127.0.0.1[1350]";
        char text[4096];
        ASSERT_TRUE(braxmk::createMonikerDisplayName(text, sizeof text, binding, sizeof binding));
        std::string name = text;
        // 112 bytes encode to 152 characters; "objref:" adds 7 and the closing colon 1.
        EXPECT_EQ(name.size(), 160u);
        // The eight characters after the prefix encode the first six objref bytes, 4D 45 4F 57 01
        // 00.
        EXPECT_EQ(name.substr(0, 15), "objref:TUVPVwEA");
        EXPECT_EQ(name.back(), ':');
        std::vector<unsigned char> objref = braxmk::jvmBootstrapObjref("127.0.0.1[1350]", authenticated);
        Base64Coder coder;
        coder.encode(objref.data(), objref.size());
        EXPECT_EQ(name, "objref:" + std::string(coder.encodedText()) + ":");

        std::string expected =
            "12/21/26 09:05:07 BraxoniaMoniker:createMonikerDisplayName: Called for binding '127.0.0.1[1350]'\n";
        if (authenticated) expected += "12/21/26 09:05:07 BraxMk:createMonikerDisplayName: Authenticated\n";
        expected += "12/21/26 09:05:07 BraxoniaMoniker:createMonikerDisplayName: created moniker: \"" + name + "\"\n";
        EXPECT_EQ(logText(), expected);
    }
}

TEST_F(DisplayName, RefusesABindingTooLongForTheObjref) {
    char binding[4096] = {};
    // Builds a well-formed binding of 984 characters, one above the longest that fits. The zeros
    // behind it end the text.
    std::memset(binding, '1', 984);
    std::memcpy(binding, "1.2.3.4[", 8);
    binding[983] = ']';
    // Starts non-empty, to show that a refusal clears the caller's buffer.
    char text[4096] = "x";
    EXPECT_FALSE(braxmk::createMonikerDisplayName(text, sizeof text, binding, sizeof binding));
    EXPECT_STREQ(text, "");
    // Here the output is too small: 10 binding characters give 102 bytes, 136 Base64 characters
    // and a name of 144, against room for 100.
    char small[100];
    char shortBinding[64] = "1.2.3.4[5]";
    EXPECT_FALSE(braxmk::createMonikerDisplayName(small, sizeof small, shortBinding, sizeof shortBinding));
    EXPECT_STREQ(small, "");
}

TEST_F(DisplayName, BindingTranslationResolvesHostNamesOnly) {
    char dotted[64] = "10.0.0.1[99]";
    braxmk::translateBinding(dotted, sizeof dotted);
    EXPECT_STREQ(dotted, "10.0.0.1[99]");

    char local[64] = "LocalHost[1350]";
    braxmk::translateBinding(local, sizeof local);
    unsigned a, b, c, d, port;
    // Five conversions mean that the host became four numbers and the port part is still attached.
    // The address itself is left open.
    EXPECT_EQ(std::sscanf(local, "%u.%u.%u.%u[%u]", &a, &b, &c, &d, &port), 5) << local;
    EXPECT_EQ(port, 1350u);

    std::remove(log_.c_str());
    // Names under .invalid are reserved and never resolve. The binding must stay as it was, with
    // one line in the log.
    char unknown[64] = "no-such-host.invalid[7]";
    braxmk::translateBinding(unknown, sizeof unknown);
    EXPECT_STREQ(unknown, "no-such-host.invalid[7]");
    EXPECT_EQ(logText(), "12/21/26 09:05:07 BraxoniaMonikor - convert: Unknown host no-such-host.invalid\n");
}

// Host names in any case and this machine's own name resolve; the length limits of the
// host and port parts and the caller's capacity keep the text as it was.
TEST_F(DisplayName, BindingTranslationKeepsItsLimits) {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    char machine[256] = {};
    ASSERT_EQ(gethostname(machine, sizeof machine), 0);
    // Ends the test's own Winsock use before the first translation, so that translateBinding
    // cannot lean on it.
    WSACleanup();
    // The real buffer has 256 bytes whatever capacity is passed, so a smaller capacity tests the
    // limit without risking memory. The binding must be shorter than 256 characters to stay
    // terminated.
    auto translated = [](std::string binding, size_t capacity = 256) {
        std::vector<char> text(256, '\0');
        std::copy(binding.begin(), binding.end(), text.begin());
        braxmk::translateBinding(text.data(), capacity);
        return std::string(text.data());
    };
    auto dotted = [](const std::string& text, const std::string& port) {
        unsigned a, b, c, d;
        int used = 0;
        // %n stores how many characters the address took and is not counted in the result of 4.
        // The rest must equal the port part exactly.
        return std::sscanf(text.c_str(), "%u.%u.%u.%u%n", &a, &b, &c, &d, &used) == 4 && text.substr(used) == port;
    };
    std::string local = translated("localhost[1350]");
    EXPECT_TRUE(dotted(local, "[1350]")) << local;
    EXPECT_EQ(translated("LOCALHOST[1350]"), local);
    EXPECT_EQ(translated(std::string(machine) + "[1350]"), local);
    EXPECT_TRUE(dotted(translated("localhost"), "")) << "no port part";
    // The limit of 15 counts the brackets: 13 digits still pass, and 14 digits make 16 characters
    // and leave the binding untouched.
    std::string port15 = "[" + std::string(13, '7') + "]";
    EXPECT_TRUE(dotted(translated("localhost" + port15), port15));
    EXPECT_EQ(translated("localhost[" + std::string(14, '7') + "]"), "localhost[" + std::string(14, '7') + "]");
    EXPECT_EQ(translated("localhost[1]", 10), "localhost[1]");  // "a.b.c.d[1]" needs 11 bytes

    std::remove(log_.c_str());
    // A host of 63 characters is still looked up and logged as unknown; one of 64 is turned down
    // before the lookup, with a different line.
    std::string host63(63, 'h'), host64(64, 'h');
    EXPECT_EQ(translated(host63 + "[1]"), host63 + "[1]");
    EXPECT_EQ(translated(host64 + "[1]"), host64 + "[1]");
    EXPECT_EQ(logText(), "12/21/26 09:05:07 BraxoniaMonikor - convert: Unknown host " + host63 +
                             "\n12/21/26 09:05:07 BraxoniaMonikor - convert: Binding '" + host64 +
                             "[1]' has a host over 63 or a port over 15 characters: not translated\n");
    // A host that is already numeric stays as it is, even with a port part far over 15 characters.
    EXPECT_EQ(translated("10.1.2.3[" + std::string(30, '9') + "]"), "10.1.2.3[" + std::string(30, '9') + "]");
}

}  // namespace
