// Runs on every build of the decoder (natively and under qemu-user for the cross builds):
// checks the known answers, then prints the decoding of a fixed table of inputs so that
// the builds' outputs can be compared byte for byte.
#include <cstdint>
#include <cstdio>
#include <string>

#include "report_decoder.h"
#include "xtea_producer.h"

using namespace zq::reportcodec;

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL %s\n", what);
        ++failures;
    }
}

std::string FromHex(const char* h) {
    std::string out;
    for (; h[0] && h[1]; h += 2) out += static_cast<char>(std::stoi(std::string(h, 2), nullptr, 16));
    return out;
}

std::string Hex(const std::vector<unsigned char>& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

const unsigned char kFixed[8] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78};

}  // namespace

int main() {
    std::uint32_t k[4] = {0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F};
    std::uint32_t v[2] = {0x497DF3D0, 0x72612CB5};
    d(v, k);
    Expect(v[0] == 0x41424344 && v[1] == 0x45464748, "XTEA vector");

    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    std::uint32_t words[2] = {0, 0};
    ti(bytes, 6, words, cbo());
    Expect(words[0] == 0x04030201u && words[1] == 0x0605u, "little-endian words");

    std::string reference = FromHex("deadbeef112233445566778881d49b9ddd81d2b2f742435967c4942d162ce88cd758fb98");
    std::vector<unsigned char> plain;
    Expect(doit(reinterpret_cast<const unsigned char*>(reference.data()), reference.size(), kFixed, plain) ==
                   DecodeStatus::Ok &&
               std::string(plain.begin(), plain.end()) == "Quarterly report: 42\n",
           "reference report");

    // Inputs built from a fixed generator; the same on every host.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<unsigned char>(state >> 16);
    };
    for (int n = 0; n < 64; ++n) {
        std::string input;
        std::size_t length = 12 + 8 * static_cast<std::size_t>(n % 9);
        for (std::size_t i = 0; i < length; ++i) input += static_cast<char>(next());
        DecodeStatus status = doit(reinterpret_cast<const unsigned char*>(input.data()), input.size(), kFixed, plain);
        std::printf("%d %d %s\n", n, static_cast<int>(status), Hex(plain).c_str());
    }
    std::printf("host big-endian %d, %d failures\n", cbo(), failures);
    return failures == 0 ? 0 : 1;
}
