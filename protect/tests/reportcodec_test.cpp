/*
 * Checks the report decoder from its parts up to whole reports: the XTEA block step, the byte
 * order of words, key assembly, decoding and the loading of the fixed key. Inputs come from
 * literal vectors or from Protect, which encodes a plain text under kHeader and kFixed so that
 * Decode can undo it. Both sides must use the same header and fixed bytes, since the key is made
 * from the two. The ReportKey tests go through real files and an environment variable; the loaded
 * key stays for the process, so their order matters.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "report_decoder.h"
#include "report_key.h"
#include "scratch_dir.h"
#include "xtea_producer.h"

using namespace zq::reportcodec;
using namespace zq::reportcodec::testing;
using zq::protect::testing::Unhex;

namespace {

// The tests' own fixed key bytes, not the producer's.
const unsigned char kFixed[8] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78};
// Twelve bytes: four that the decoder does not use, then two groups of four that go into the key.
const std::string kHeader = Unhex("deadbeef" "11223344" "55667788");

// Also checks the status, so a caller that expects a refusal can ignore the returned text. A
// mismatch does not end the test.
std::string Decode(const std::string& input, DecodeStatus expected = DecodeStatus::Ok) {
    std::vector<unsigned char> plain;
    EXPECT_EQ(doit(reinterpret_cast<const unsigned char*>(input.data()), input.size(), kFixed, plain), expected);
    return std::string(plain.begin(), plain.end());
}

}  // namespace

// Published XTEA vectors (32 cycles), each 64-bit block and 128-bit key written as
// big-endian 32-bit words: the block is the word pair (first, second), key words k[0..3].
TEST(Xtea, PublishedVectors) {
    struct Case {
        std::uint32_t k[4], plain[2], cipher[2];
    } cases[] = {
        {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41424344, 0x45464748}, {0x497DF3D0, 0x72612CB5}},
        {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x41414141, 0x41414141}, {0xE78F2D13, 0x744341D8}},
        {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, {0x5A5B6E27, 0x8948D77F}, {0x41414141, 0x41414141}},
        {{0, 0, 0, 0}, {0x41424344, 0x45464748}, {0xA0390589, 0xF8B8EFA5}},
        {{0, 0, 0, 0}, {0x41414141, 0x41414141}, {0xED23375A, 0x821A8C2D}},
        {{0, 0, 0, 0}, {0x70E1225D, 0x6E4E7655}, {0x41414141, 0x41414141}},
    };
    for (const Case& c : cases) {
        std::uint32_t v[2] = {c.cipher[0], c.cipher[1]};
        d(v, c.k);
        EXPECT_EQ(v[0], c.plain[0]);
        EXPECT_EQ(v[1], c.plain[1]);
        // Starts from the words just decoded, so the producer used by later tests is checked
        // against the same vectors as the decoder.
        XteaEncipher(v, c.k);
        EXPECT_EQ(v[0], c.cipher[0]);
    }
}

// Words are little-endian on every host; the big-endian path (explicit assembly) must
// agree with the plain copy of a little-endian host.
TEST(ByteOrder, WordsAreLittleEndianOnEveryHost) {
    // Seven bytes make one whole word and a rest of three. The last three are above 0x7F, so a
    // sign extension while assembling them would spoil the word.
    const unsigned char bytes[7] = {0x01, 0x02, 0x03, 0x04, 0xA5, 0xB6, 0xC7};
    for (int bigEndianPath : {0, 1}) {
        if (bigEndianPath == 0 && cbo() != 0) continue;  // a plain copy is only right on a little-endian host
        // Filled with ones beforehand, so the zero top byte expected in 0x00C7B6A5 must have been
        // written by the call.
        std::uint32_t words[2] = {0xFFFFFFFF, 0xFFFFFFFF};
        ti(bytes, 7, words, bigEndianPath);
        EXPECT_EQ(words[0], 0x04030201u);
        EXPECT_EQ(words[1], 0x00C7B6A5u) << "a partial word takes the bytes that remain";
        unsigned char back[7] = {};
        tb(words, 7, back, bigEndianPath);
        EXPECT_EQ(std::memcmp(back, bytes, 7), 0);
    }
}

// The key is header bytes 8 to 11, then the eight fixed bytes, then header bytes 4 to 7. The two
// header groups are therefore swapped compared with their order in the input.
TEST(ReportDecoder, KeyIsPartAFixedBytesPartB) {
    unsigned char key[16];
    AssembleKey(reinterpret_cast<const unsigned char*>(kHeader.data()), kFixed, key);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 16), Unhex("55667788" "0f1e2d3c4b5a6978" "11223344"));
}

// Made by an independent XTEA (Python) from "Quarterly report: 42\n" and three zero bytes.
TEST(ReportDecoder, DecodesAReferenceReport) {
    EXPECT_EQ(Decode(Unhex("deadbeef112233445566778881d49b9ddd81d2b2f742435967c4942d162ce88cd758fb98")),
              "Quarterly report: 42\n");
}

TEST(ReportDecoder, TrailingZeroBytesAreDropped) {
    // Zero bytes at the end are taken for padding and can't be told from data, so a body of
    // nothing but zeros decodes to an empty text.
    EXPECT_EQ(Decode(Protect(kHeader, std::string(8, '\0'), kFixed)), "");
    EXPECT_EQ(Decode(Protect(kHeader, std::string(24, '\0'), kFixed)), "");
    EXPECT_EQ(Decode(kHeader), "") << "a header without body";
    // The explicit length is needed, since the string would otherwise end at the first zero byte.
    // The two zeros that belonged to the text are lost, while a zero between other bytes, as in
    // the next check, stays.
    EXPECT_EQ(Decode(Protect(kHeader, std::string("data\0\0", 6), kFixed)), "data");
    EXPECT_EQ(Decode(Protect(kHeader, std::string("a\0b", 3), kFixed)), std::string("a\0b", 3));
    // Sixteen characters fill two blocks exactly, so nothing may be cut off.
    EXPECT_EQ(Decode(Protect(kHeader, "exactly sixteen!", kFixed)), "exactly sixteen!");
}

TEST(ReportDecoder, OnlyBytesFourToElevenMakeTheKey) {
    std::string plain = "0123456789abcdefFEDCBA9876543210";
    std::string input = Protect(kHeader, plain, kFixed);
    std::string changed = input;
    changed[0] ^= 0x55;
    changed[3] ^= 0x01;
    EXPECT_EQ(Decode(changed), plain) << "bytes 0 to 3 are not used";
    for (int i = 4; i < 12; ++i) {
        changed = input;
        changed[i] ^= 0x01;
        std::string out = Decode(changed);
        // A wrong key gives arbitrary bytes, and trailing zeros are dropped, so the result may be
        // shorter. It is filled up again because substr throws when it starts beyond the end.
        out.resize(plain.size(), '\0');
        // Looks at each of the four blocks by itself, so a key byte that affected only some of
        // them would be noticed.
        for (std::size_t block = 0; block < plain.size(); block += 8)
            EXPECT_NE(out.substr(block, 8), plain.substr(block, 8)) << "byte " << i << ", block " << block / 8;
    }
}

TEST(ReportDecoder, RefusesInputsThatAreNotWholeBlocks) {
    for (std::size_t n = 0; n < kHeaderLength; ++n) Decode(kHeader.substr(0, n), DecodeStatus::ShorterThanHeader);
    std::string input = Protect(kHeader, "sixteen bytes...", kFixed);
    // The input has 12 header and 16 body bytes. Cutting 1 to 7 leaves a body of 15 to 9 bytes,
    // which is not a multiple of 8.
    for (std::size_t cut = 1; cut < 8; ++cut) Decode(input.substr(0, input.size() - cut), DecodeStatus::PartialBlock);
}

// Last: a key once read stays for the process.
TEST(ReportKey, SaysWhatIsWrongWithTheFileThenReadsAGoodOne) {
    zq::protect::testing::ScratchDir dir;
    std::filesystem::create_directory(dir.File("folder"));  // there, but no readable file
    std::FILE* f = std::fopen(dir.File("short").c_str(), "wb");
    std::fputs("0f1e2d3c\n", f);
    std::fclose(f);
    f = std::fopen(dir.File("good").c_str(), "wb");
    std::fputs("0f1e2d3c4b5a6978\n", f);
    std::fclose(f);
    // The good file has to come last. Once it has been read, later calls would keep its key and
    // the failing rows could no longer show their problem.
    const struct {
        std::string variable;
        KeyProblem problem;
    } cases[] = {
        {dir.File("missing"), KeyProblem::NamedFileMissing},
        {dir.File("folder"), KeyProblem::Unreadable},
        {dir.File("short"), KeyProblem::Malformed},
        {"", KeyProblem::NoFile},  // no reportcodec.key beside the test program
        {dir.File("good"), KeyProblem::None},
    };
    for (const auto& c : cases) {
        // An empty value counts as no file named, so the loader looks for its default file
        // instead.
        setenv(kKeyFileVariable, c.variable.c_str(), 1);
        unsigned char fixed[8];
        std::string where;
        EXPECT_EQ(LoadFixedKey(fixed, where), c.problem) << c.variable;
        if (!c.variable.empty()) {
            EXPECT_EQ(where, c.variable);
        }
        if (c.problem == KeyProblem::None) {
            EXPECT_EQ(std::memcmp(fixed, kFixed, 8), 0);
        }
    }
    // Removes the variable, which would otherwise go on naming a file in the scratch directory.
    unsetenv(kKeyFileVariable);
}

TEST(ReportKey, ParsesSixteenHexDigits) {
    unsigned char fixed[8];
    // White space around the digits and capital letters are accepted.
    ASSERT_TRUE(ParseFixedKey(" 0F1e2d3c4b5a6978\n", fixed));
    EXPECT_EQ(std::memcmp(fixed, kFixed, 8), 0);
    // Besides the empty text, the rows have 15 digits, 17 digits, two characters that are not hex,
    // and a space between digits, which is not skipped as the outer ones are.
    for (const char* bad : {"", "0f1e2d3c4b5a697", "0f1e2d3c4b5a69780", "0f1e2d3c4b5a69zz", "0f1e2d3c 4b5a6978"})
        EXPECT_FALSE(ParseFixedKey(bad, fixed)) << bad;
}
