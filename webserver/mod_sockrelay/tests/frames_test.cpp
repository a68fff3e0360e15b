/*
 * Checks the identifier encoding, the frame builders and the incremental frame reader, mostly
 * through tables of input and expected result. A frame is a decimal length, a semicolon and that
 * many bytes: type, identifier and, for data, the text, again parted by semicolons.
 * "16;2;ABCDEFGH;hello" counts 1 + 1 + 8 + 1 + 5 bytes after its first semicolon. The reader tests
 * feed such text in pieces and compare what the callback receives.
 */
#include <set>

#include "apr_session.h"
#include "connection_id.h"
#include "frames.h"

namespace sockrelay::test {
namespace {

TEST(ConnectionIdTest, EncodesSixBytesLowBitsFirst) {
    struct Case {
        ConnectionIdBytes bytes;
        const char* id;
    };
    // In the last row the bytes 1, 2, 3 form 0x030201, whose six-bit groups from the low end are
    // 1, 8, 48 and 0. In the alphabet that starts with "./0" these are '/', '6', 'k' and '.'.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, "........"},
        {{0x3F, 0, 0, 0, 0, 0}, "z......."},
        {{0x40, 0, 0, 0, 0, 0}, "./......"},  // bit 6 is the second character's lowest
        {{0, 0, 0, 0, 0, 0x80}, ".......U"},  // bit 47 is the last character's highest
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "zzzzzzzz"},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, "/6k.2IU/"},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeConnectionId(c.bytes), c.id);
}

using GenerateConnectionIdTest = AprTest;

TEST_F(GenerateConnectionIdTest, EightCharactersOfTheAlphabetFromTheRandomSource) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto id = GenerateConnectionId();
        ASSERT_TRUE(id);
        EXPECT_EQ(id->size(), 8u);
        EXPECT_EQ(id->find_first_not_of("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                  std::string::npos);
        seen.insert(*id);
    }
    // The set drops duplicates, so 200 entries mean that no identifier came twice. Eight
    // characters out of 64 carry 48 bits, which makes a chance repeat in 200 even draws extremely
    // unlikely.
    EXPECT_EQ(seen.size(), 200u);
}

using FrameBuildersTest = AprTest;

TEST_F(FrameBuildersTest, FramesOfOneConnection) {
    struct Case {
        QueuedFrame* frame;
        int type;
        std::string text;
    };
    // The explicit length keeps the zero byte and "lo" in the string. The builder is expected to
    // cut at the zero: 11 + 3 gives the length 14, not 17.
    const std::string zero("hel\0lo", 6);
    const Case cases[] = {
        {BuildOpenFrame(Pool(), "ABCDEFGH"), 1, "10;1;ABCDEFGH"},
        {BuildDataFrame(Pool(), "ABCDEFGH", "hello", 5), 2, "16;2;ABCDEFGH;hello"},
        {BuildDataFrame(Pool(), "ABCDEFGH", "", 0), 2, "11;2;ABCDEFGH;"},
        {BuildDataFrame(Pool(), "ABCDEFGH", zero.data(), zero.size()), 2, "14;2;ABCDEFGH;hel"},
        {BuildDataFrame(Pool(), "ABCDEFGH", "a;b", 3), 2, "14;2;ABCDEFGH;a;b"},
        {BuildCloseFrame(Pool(), "ABCDEFGH"), 4, "10;4;ABCDEFGH"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.frame, nullptr);
        EXPECT_EQ(c.frame->type, c.type);
        EXPECT_EQ(std::string(c.frame->text, c.frame->length), c.text);
        // The terminator lies behind the counted bytes and is not part of length.
        EXPECT_EQ(c.frame->text[c.frame->length], '\0');
        FreeFrame(c.frame);
    }
}

struct ReaderCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> delivered;  // texts, in order
    bool usable = true;                  // false: the stream was refused
    std::size_t pending = 0;             // bytes kept for the next chunk
};

const std::vector<ReaderCase>& ReaderCases() {
    using namespace std::string_literals;
    // A data frame with no semicolon after the identifier is dropped, while "11;2;ABCDEFGH;"
    // delivers an empty text. The pending count of 9 is the unfinished "16;2;ABCD". A refusal is
    // final: after the negative length, the well-formed frame in the next chunk delivers nothing.
    // Endless digits are refused too, rather than kept while waiting for a separator.
    static const std::vector<ReaderCase> cases = {
        {"one frame", {"16;2;ABCDEFGH;hello"}, {"hello"}},
        {"second frame without text dropped", {"16;2;ABCDEFGH;hello10;2;ABCDEFGH"}, {"hello"}},
        {"text with semicolons kept whole", {"18;2;ABCDEFGH;a;b;c;d"}, {"a;b;c;d"}},
        {"text starting with a semicolon", {"13;2;ABCDEFGH;;x"}, {";x"}},
        {"empty text", {"11;2;ABCDEFGH;"}, {""}},
        {"zero byte ends the text", {"16;2;ABCDEFGH;he\0lo"s}, {"he"}},
        {"runs of semicolons before the identifier", {"14;2;;;ABCDEFGH;x"}, {"x"}},
        {"open and close frames deliver nothing", {"10;1;ABCDEFGH10;4;ABCDEFGH"}, {}},
        {"several frames in one chunk", {"12;2;ABCDEFGH;a13;2;ABCDEFGH;bb14;2;ABCDEFGH;ccc"}, {"a", "bb", "ccc"}},
        {"chunk ends inside a frame", {"16;2;ABCDEFGH;hello16;2;ABCD"}, {"hello"}, true, 9},
        {"frame split across chunks", {"16;2;ABC", "DEFGH;hel", "lo"}, {"hello"}},
        {"length split across chunks", {"1", "6;2;ABCDEFGH;hello"}, {"hello"}},
        {"frames and a split one", {"12;2;ABCDEFGH;a16;2", ";ABCDEFGH;hello12;2;ABCDEFGH;z"}, {"a", "hello", "z"}},
        {"negative length", {"12;2;ABCDEFGH;a-5;2;ABCDEFGH;x", "12;2;ABCDEFGH;b"}, {"a"}, false},
        {"letters for a length", {"abc;2;ABCDEFGH;x"}, {}, false},
        {"empty length", {";2;ABCDEFGH;x"}, {}, false},
        {"huge length", {"99999999999999999999999;x"}, {}, false},
        {"above the limit", {"1025;2;ABCDEFGH;x"}, {}, false},
        {"digits that never end", {std::string(21, '7')}, {}, false},
        {"garbage before the separator", {"12x"}, {}, false},
    };
    return cases;
}

TEST(FrameReaderTest, Table) {
    for (const ReaderCase& c : ReaderCases()) {
        // The limit is 1024, so the row with length 1025 is just one above it.
        FrameReader reader(1024);
        std::vector<std::string> delivered;
        bool usable = true;
        // Taken by copy so that Feed gets writable memory of its own and the shared table stays
        // unchanged.
        for (std::string chunk : c.chunks) {
            // Feed stands before "&& usable" on purpose: the other way round, the chunks after a
            // refusal would not be fed at all, and their silence would go untested.
            usable = reader.Feed(chunk.data(), chunk.size(), [&](const ReceivedFrame& f) {
                EXPECT_EQ(f.id, "ABCDEFGH") << c.name;
                EXPECT_EQ(f.text.data()[f.text.size()], '\0') << c.name;
                delivered.emplace_back(f.text);
            }) && usable;
        }
        EXPECT_EQ(delivered, c.delivered) << c.name;
        EXPECT_EQ(usable, c.usable) << c.name;
        if (c.usable) {
            // Bytes left over are compared only for a stream still in use; after a refusal the
            // table makes no statement about them.
            EXPECT_EQ(reader.Pending(), c.pending) << c.name;
        }
    }
}

TEST(FrameReaderTest, LargeFrameInReadBufferPieces) {
    FrameReader reader(1 << 20);
    const std::string text(100000, 't');
    // The 11 covers the type, two semicolons and the eight-character identifier, so the length is
    // 100011 and the whole frame 100018 bytes. That makes twelve pieces of 8192 and a last one of
    // 1714.
    const std::string frame = std::to_string(11 + text.size()) + ";2;ABCDEFGH;" + text;
    std::vector<std::string> delivered;
    for (std::size_t at = 0; at < frame.size(); at += 8192) {
        std::string piece = frame.substr(at, 8192);
        // An incomplete frame is no error: Feed must return true for each piece, though the text
        // can only be delivered with the last.
        ASSERT_TRUE(reader.Feed(piece.data(), piece.size(), [&](const ReceivedFrame& f) { delivered.emplace_back(f.text); }));
    }
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], text);
    EXPECT_EQ(reader.Pending(), 0u);
}

}  // namespace
}  // namespace sockrelay::test
