/*
 * Checks the template encoder from its parts up to whole files: the DES block walk with its XORed
 * tail, the MD5 digest, the growable buffer, the file mapping, the header texts and the path
 * comparison, then TemplateEncoder itself. The encoder tests write a template into a ScratchDir,
 * call EncodeTemplate, and compare either the raw bytes with the expected layout or the output of
 * DecodeTemplate with what went in. Encoder and decoder share one pass phrase, and the clock is a
 * hook, so timestamps are predictable. Checks against outside programs are compiled under a macro
 * or platform condition.
 */
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "des_cipher.h"
#include "encode_template.h"
#include "growable_buffer.h"
#include "memory_mapped_file.h"
#include "same_path.h"
#include "scratch_dir.h"
#include "template_format.h"

using namespace zq::protect;
using namespace zq::protect::testing;

namespace {

// Works in place on its own copy, taken by value, so the caller's string stays usable for
// comparison afterwards. Input and output are the same pointer, which also exercises the
// overlapping case.
std::string Transform(const DesKeySchedule& key, std::string bytes, CipherDirection direction) {
    auto* p = reinterpret_cast<unsigned char*>(bytes.data());
    DesTransformBuffer(key, p, p, bytes.size(), direction);
    return bytes;
}

DesKeyBytes KeyOf(const std::string& hex) {
    std::string raw = Unhex(hex);
    DesKeyBytes key;
    // Copies eight bytes unconditionally, so the hex text must hold at least sixteen digits.
    std::memcpy(key.data(), raw.data(), 8);
    return key;
}

// A fixed Saturday, 7 March 2026: tm_year counts from 1900 and tm_mon from 0. The one-digit day
// and second make padding visible in the formatted text ("Mar  7", ":09").
std::tm At(int hour, int minute) {
    std::tm t{};
    t.tm_year = 126;  // 2026
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_wday = 6;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 9;
    return t;
}

}  // namespace

// FIPS 81 (ECB example) and NBS Special Publication 500-20 vectors, through the template
// cipher's own block walk.
TEST(DesCipher, KnownAnswers) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0123456789abcdef", "4e6f77206973207468652074696d6520666f7220616c6c20",
         "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"},
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        {"1046913489980131", "0000000000000000", "88d55e54f54c97b4"},
        {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    };
    for (const Case& c : cases) {
        DesKeySchedule key(KeyOf(c.key));
        std::string plain = Unhex(c.plain);
        // Compared as hex so that a mismatch is readable. The first case has 24 bytes, three
        // blocks, so it also covers the step from one block to the next.
        EXPECT_EQ(Hex(Transform(key, plain, CipherDirection::Encipher)), c.cipher) << c.key;
        EXPECT_EQ(Transform(key, Unhex(c.cipher), CipherDirection::Decipher), plain) << c.key;
    }
}

#ifdef ZQ_STRING_TO_KEY_EXPECTED
// Expected keys come from an independent implementation (referee/des_string_to_key.py).
TEST(DesCipher, StringToKeyMatchesReferee) {
    std::FILE* f = std::fopen(ZQ_STRING_TO_KEY_EXPECTED, "r");
    ASSERT_NE(f, nullptr);
    char phrase[1024], key[64];
    int lines = 0;
    // The widths are one less than the arrays, leaving room for the terminating zero. Phrases are
    // stored as hex, so blanks and line feeds in them don't split the fields.
    while (std::fscanf(f, "%1023s %63s", phrase, key) == 2) {
        DesKeyBytes derived = DesStringToKey(Unhex(phrase));
        EXPECT_EQ(Hex(std::string(derived.begin(), derived.end())), key) << phrase;
        ++lines;
    }
    std::fclose(f);
    // An empty or cut-off file would otherwise pass, with the loop body hardly run.
    EXPECT_GE(lines, 8);
}
#endif

TEST(DesCipher, TailIsXoredWithItsOffset) {
    DesKeySchedule key = DesKeySchedule::FromPassPhrase(kTestPassPhrase);
    // Seven bytes: no DES block at all, byte i XOR i.
    EXPECT_EQ(Hex(Transform(key, std::string(7, '\0'), CipherDirection::Encipher)), "00010203040506");
    // 300 bytes: offsets 296..299 are XORed with 40..43; the blocks before are DES.
    std::string input(300, 'A');
    // 300 is 37 blocks of 8, which end at offset 296, plus 4 bytes of tail. The XOR value is the
    // offset's low byte: 296 - 256 = 40, so 'A' (0x41) becomes 0x41 ^ 0x28 = 0x69.
    std::string out = Transform(key, input, CipherDirection::Encipher);
    for (int i = 296; i < 300; ++i) EXPECT_EQ(static_cast<unsigned char>(out[i]), 'A' ^ (i - 256)) << i;
    // The first block enciphered alone gives the same bytes, so neither the length nor the later
    // blocks influence it.
    EXPECT_EQ(out.substr(0, 8), Transform(key, input.substr(0, 8), CipherDirection::Encipher));
    EXPECT_EQ(out.substr(288, 8), out.substr(0, 8)) << "ECB: equal blocks encipher alike";
    EXPECT_NE(out.substr(0, 8), input.substr(0, 8));
    // The tail needs no separate inverse, as XOR with the same offset undoes itself.
    EXPECT_EQ(Transform(key, out, CipherDirection::Decipher), input);
}

TEST(TemplateDigest, Rfc1321Suite) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        // strlen gives the length, so the empty text checks a digest over zero bytes.
        Md5Digest d = TemplateDigest(reinterpret_cast<const unsigned char*>(c.text), std::strlen(c.text));
        EXPECT_EQ(Hex(std::string(d.begin(), d.end())), c.digest) << c.text;
    }
}

TEST(GrowableBuffer, GrowsByADoublingStep) {
    CASGrowableBuffer b(4);
    b.Append("abc", 3);
    // Three bytes stay below the capacity of four, so nothing grows yet.
    EXPECT_EQ(b.Capacity(), 4u);
    b.Append("d", 1);  // reaches the capacity: step 8 * (4 / 8 + 1)
    EXPECT_EQ(b.Capacity(), 8u);
    b.Append("0123456789", 10);  // 14 fits under step 16 * (14 / 16 + 1)
    EXPECT_EQ(b.Capacity(), 16u);
    b.Prepend("<>", 2);  // 16 reaches it: 16 * (16 / 16 + 1)
    EXPECT_EQ(b.Capacity(), 32u);
    // Puts a zero behind the content without counting it: the length stays 16. This works because
    // content that reaches the capacity makes the buffer grow, here to 32.
    b.Terminate();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data()), b.Length()), "<>abcd0123456789");
    EXPECT_EQ(b.Data()[b.Length()], 0);
    b.Reset();
    EXPECT_EQ(b.Length(), 0u);
}

TEST(GrowableBuffer, WritesItsContentOrAnEmptyFile) {
    ScratchDir dir;
    // A capacity of 2 makes the three-byte append below grow the buffer between the two writes.
    CASGrowableBuffer b(2);
    ASSERT_TRUE(b.WriteToFile(dir.File("empty")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("empty")));
    EXPECT_EQ(ReadBytes(dir.File("empty")), "");
    b.Append("xyz", 3);
    ASSERT_TRUE(b.WriteToFile(dir.File("empty")));
    EXPECT_EQ(ReadBytes(dir.File("empty")), "xyz");
    // A missing folder isn't created; the write reports false instead of throwing.
    EXPECT_FALSE(b.WriteToFile(dir.File("no-such-dir/file")));
}

TEST(MemoryMappedFile, MapsWholeFilesAndNamesEachFailure) {
    ScratchDir dir;
    WriteBytes(dir.File("t"), "template");
    CASMemoryMappedFile mapped(dir.File("t"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.Data()), mapped.Length()), "template");
    WriteBytes(dir.File("empty"), "");
    // The systems refuse to map zero bytes, so an empty file must come out as a null pointer with
    // length 0 and not as an exception.
    CASMemoryMappedFile empty(dir.File("empty"));
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Length(), 0u);
    try {
        CASMemoryMappedFile missing(dir.File("missing"));
        // Reached if the constructor didn't throw; without it a mapping that silently accepts a
        // missing file would pass.
        FAIL() << "no exception";
    } catch (const CMMFException& e) {
        EXPECT_STREQ(e.Text(), "Error attempting to open file to be mapped.");
        EXPECT_NE(e.Code(), 0u);
    }
}

TEST(TemplateFormat, NumberFieldAndHeaders) {
    // A field is the number, left-aligned and filled with blanks to ten characters, plus a line
    // feed: 11 bytes whatever the number.
    EXPECT_EQ(NumberField(54), "54        \n");
    EXPECT_EQ(NumberField(1).size(), 11u);
    EXPECT_EQ(kHeaderText.size(), 42u);
    // The number is the length of the whole header, so it's also the offset of the body: 42 for
    // the text, 11 for the field, the custom header, and 1 for the closing 0x1A. That gives 54
    // when the custom header is empty and 57 for "abc".
    EXPECT_EQ(Version1Header(""), std::string(kHeaderText) + "54        \n\x1A");
    EXPECT_EQ(Version1Header("abc"), std::string(kHeaderText) + "57        \nabc\x1A");
    // Each value follows its own length field. What reads like 21 is the version "2", preceded by
    // its length 1 and followed by the field for the length of "T", which is also 1.
    EXPECT_EQ(Version2InnerHeader("T", "hh"), "Version Number1         \n21         \nT2         \nhh\x1A");
}

// 12:xx is afternoon: the suffix is PM (a 12-hour clock that called noon AM would be wrong).
TEST(TemplateFormat, TimestampUsesATwelveHourClock) {
    struct Case {
        int hour, minute;
        const char* text;
    } cases[] = {
        {0, 30, "Sat Mar  7 12:30:09 AM"},  {1, 0, "Sat Mar  7 01:00:09 AM"},  {11, 59, "Sat Mar  7 11:59:09 AM"},
        {12, 30, "Sat Mar  7 12:30:09 PM"}, {13, 5, "Sat Mar  7 01:05:09 PM"}, {23, 59, "Sat Mar  7 11:59:09 PM"},
    };
    for (const Case& c : cases) {
        std::string text = FormatTimestamp(At(c.hour, c.minute));
        EXPECT_EQ(text, c.text);
        // The width is the same for each hour, because day, hour, minute and second take two
        // places each.
        EXPECT_EQ(text.size(), 22u);
    }
}

TEST(TemplateFormat, SamePathCollapsesDoubledBackslashes) {
    // An empty second path counts as the same file; EncodeTemplate takes an empty output path as a
    // request to encode in place.
    EXPECT_TRUE(SamePath("C:\\src\\a.zqm", ""));
    EXPECT_TRUE(SamePath("C:\\src\\a.zqm", "C:\\\\src\\\\a.zqm"));
    EXPECT_TRUE(SamePath("C:\\src\\a.zqm", "C:\\src\\a.zqm"));
    // The comparison is case-sensitive, even for paths in Windows form.
    EXPECT_FALSE(SamePath("C:\\src\\a.zqm", "C:\\src\\A.zqm"));
    EXPECT_FALSE(SamePath("C:\\src\\a.zqm", "C:\\src\\b.zqm"));
}

class EncodeTemplateTest : public ::testing::Test {
protected:
    // The first hook fixes the clock at 13:05:09. The second, the write hook, stays empty, and the
    // encoder then writes the file itself.
    EncodeTemplateTest() : encoder_(kTestPassPhrase, EncoderHooks{[] { return At(13, 5); }, {}}) {}

    // Uses EXPECT because ASSERT can't return from a function with a result. After a failed decode
    // the caller gets whatever was filled in so far, and its own checks report the rest.
    DecodedTemplate Decode(const std::string& path) {
        DecodedTemplate out;
        EXPECT_TRUE(DecodeTemplate(kTestPassPhrase, ReadBytes(path), out)) << path;
        return out;
    }

    ScratchDir dir_;
    TemplateEncoder encoder_;
};

TEST_F(EncodeTemplateTest, RoundTripsEveryShapeOfTemplateInBothFormats) {
    // A constant seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    // The shift binds tighter than the OR: 1048576 + 3 bytes, a large template that isn't a whole
    // number of blocks.
    std::string large(1 << 20 | 3, '\0');
    for (char& c : large) c = static_cast<char>(random());
    std::vector<std::string> templates = {"", binary, large, std::string(64, '<'), "<zq:page>\r\n\x1A\0tail"};
    // Prefixes of 1 to 17 characters. In version 1, where the body starts at offset 0 of the
    // cipher, they cover tails of 1 to 7 bytes without a block, exactly one and two blocks, and a
    // block followed by a tail.
    for (int n = 1; n <= 17; ++n) templates.push_back(std::string("<zq:set x=1/>0123").substr(0, n));
    for (const char* version : {"1", "2"}) {
        for (const std::string& t : templates) {
            WriteBytes(dir_.File("in.zqm"), t);
            ASSERT_EQ(encoder_.EncodeTemplate(dir_.File("in.zqm"), dir_.File("out.zqm"), "Custom: yes", version), 1);
            DecodedTemplate d = Decode(dir_.File("out.zqm"));
            EXPECT_EQ(d.version, version[0] - '0');
            EXPECT_EQ(d.customHeader, "Custom: yes");
            // A plain comparison, since EXPECT_EQ would print the megabyte template on a mismatch.
            EXPECT_TRUE(d.body == t) << "version " << version << ", " << t.size() << " bytes";
            EXPECT_TRUE(d.digestMatches);
            // The version 1 header has no place for a timestamp. digestMatches above is expected
            // in both versions, although the version 1 layout holds no digest either.
            if (version[0] == '2') {
                EXPECT_EQ(d.timestamp, "Sat Mar  7 01:05:09 PM");
            }
            EXPECT_EQ(ReadBytes(dir_.File("in.zqm")), t) << "the input stays as it was";
        }
    }
}

TEST_F(EncodeTemplateTest, Version1FileLayout) {
    WriteBytes(dir_.File("empty.zqm"), "");
    // An empty template is valid: the output is the header alone, 42 + 11 + 3 + 1 = 57 bytes.
    ASSERT_EQ(encoder_.EncodeTemplate(dir_.File("empty.zqm"), dir_.File("e.out"), "HDR", "1"), 1);
    EXPECT_EQ(ReadBytes(dir_.File("e.out")), std::string(kHeaderText) + "57        \nHDR\x1A");

    WriteBytes(dir_.File("seven.zqm"), std::string(7, 'z'));
    ASSERT_EQ(encoder_.EncodeTemplate(dir_.File("seven.zqm"), dir_.File("s.out"), "", "1"), 1);
    std::string s = ReadBytes(dir_.File("s.out"));
    ASSERT_EQ(s.size(), 54u + 7);
    // Offsets for the XOR count from the start of the body, not of the file, so the first 'z' is
    // unchanged.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(static_cast<unsigned char>(s[54 + i]), 'z' ^ i);
}

TEST_F(EncodeTemplateTest, Version2FileLayoutAndDigest) {
    WriteBytes(dir_.File("in.zqm"), "<zq:output>hello</zq:output>");
    ASSERT_EQ(encoder_.EncodeTemplate(dir_.File("in.zqm"), dir_.File("out"), "", "2"), 1);
    std::string s = ReadBytes(dir_.File("out"));
    // 42 bytes of header text and the 11 of "New Version" end at offset 53; the 16-byte digest
    // fills 53 to 68.
    EXPECT_EQ(s.substr(0, 53), std::string(kHeaderText) + "New Version");
    // The digest covers the bytes as stored, from offset 69 to the end, so it can be checked
    // without the pass phrase.
    Md5Digest d = TemplateDigest(reinterpret_cast<const unsigned char*>(s.data()) + 69, s.size() - 69);
    EXPECT_EQ(s.substr(53, 16), std::string(d.begin(), d.end()));
    // Inner block: 14 + 11 + 1 + 11 + 22 + 11 + 0 + 1 bytes of header, then the template.
    EXPECT_EQ(s.size(), 69u + 71 + 28);
#ifndef _WIN32
    // tail counts bytes from 1, so +70 starts at offset 69.
    std::string command = "tail -c +70 '" + dir_.File("out") + "' | md5sum";
    std::FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    pclose(p);
    EXPECT_EQ(std::string(line, 32), Hex(std::string(d.begin(), d.end()))) << "md5sum of the body";
#endif
}

TEST_F(EncodeTemplateTest, RefusesEncodedInputUnknownVersionsAndMissingFiles) {
    WriteBytes(dir_.File("in.zqm"), "<zq:page/>");
    ASSERT_EQ(encoder_.EncodeTemplate(dir_.File("in.zqm"), dir_.File("once"), "", "1"), 1);
    std::string once = ReadBytes(dir_.File("once"));
    // Encoded input is recognised by its header text, whichever version is asked for, and gives 0
    // without creating an output.
    EXPECT_EQ(encoder_.EncodeTemplate(dir_.File("once"), dir_.File("twice"), "", "2"), 0);
    EXPECT_EQ(encoder_.EncodeTemplate(dir_.File("once"), "", "", "1"), 0);
    EXPECT_EQ(ReadBytes(dir_.File("once")), once) << "an encoded file is not touched";
    EXPECT_FALSE(std::filesystem::exists(dir_.File("twice")));

    // Shorter than the header text, even when it is the start of it: encoded like any file.
    WriteBytes(dir_.File("short"), std::string(kHeaderText.substr(0, 41)));
    // 41 of the 42 characters aren't enough to count as encoded.
    EXPECT_EQ(encoder_.EncodeTemplate(dir_.File("short"), dir_.File("short.out"), "", "1"), 1);

    // The version must match exactly; a leading zero or a trailing blank isn't tolerated.
    for (const char* version : {"3", "", "02", "2 "})
        EXPECT_EQ(encoder_.EncodeTemplate(dir_.File("in.zqm"), dir_.File("v"), "", version), 0) << version;
    EXPECT_EQ(encoder_.EncodeTemplate(dir_.File("missing"), dir_.File("m"), "", "1"), 0);
    EXPECT_EQ(encoder_.EncodeTemplate(dir_.File("in.zqm"), dir_.File("no-dir/out"), "", "1"), 0);
}

TEST_F(EncodeTemplateTest, InPlaceReplacesTheFileAndKeepsItsMode) {
    const std::string path = dir_.File("page.zqm");
    for (const char* version : {"1", "2"}) {
        WriteBytes(path, "<zq:page>in place</zq:page>");
#ifndef _WIN32
        ::chmod(path.c_str(), 0640);
#endif
        // An empty output path and, below, the input's own path both mean in place. The plain text
        // has to be written again between the two calls, because the file is encoded by then and
        // would be refused.
        ASSERT_EQ(encoder_.EncodeTemplate(path, "", "", version), 1);
        EXPECT_EQ(Decode(path).body, "<zq:page>in place</zq:page>");
        WriteBytes(path, "again");
        ASSERT_EQ(encoder_.EncodeTemplate(path, path, "", version), 1);
        EXPECT_EQ(Decode(path).body, "again");
#ifndef _WIN32
        struct stat st {};
        ::stat(path.c_str(), &st);
        // The mask drops the file type bits. 0640 differs from the usual mode of a new file, so a
        // replacement that didn't take over the old mode would show.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
    }
    // Counts the folder's entries: page.zqm alone gives 1, a leftover temporary file would give 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1) << "no file left behind";
}

TEST_F(EncodeTemplateTest, FailedInPlaceWriteKeepsTheOriginal) {
    const std::string path = dir_.File("page.zqm");
    WriteBytes(path, "<zq:page>precious</zq:page>");
    // The disk fills up halfway through the write.
    TemplateEncoder failing(kTestPassPhrase, EncoderHooks{{}, [](const CASGrowableBuffer& b, const std::string& p) {
                                                             // Leaves half of the encoded bytes at the path the
                                                             // encoder chose, then reports failure. The original
                                                             // survives only if that path isn't the template's
                                                             // own.
                                                             WriteBytes(p, std::string(reinterpret_cast<const char*>(b.Data()), b.Length() / 2));
                                                             return false;
                                                         }});
    // Both versions can use the same file, since a failed run leaves it plain.
    for (const char* version : {"1", "2"}) {
        EXPECT_EQ(failing.EncodeTemplate(path, "", "", version), 0);
        EXPECT_EQ(ReadBytes(path), "<zq:page>precious</zq:page>");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1) << "no partial file left";
}

TEST_F(EncodeTemplateTest, Version2CarriesTheInjectedClock) {
    struct Case {
        int hour, minute;
        const char* time;
    } cases[] = {{0, 30, "12:30:09 AM"}, {12, 30, "12:30:09 PM"}, {13, 5, "01:05:09 PM"}};
    WriteBytes(dir_.File("in.zqm"), "<zq:page/>");
    for (const Case& c : cases) {
        // The clock is fixed when an encoder is built, so each case needs its own. Capturing c by
        // reference is fine as the encoder doesn't outlive the loop pass.
        TemplateEncoder encoder(kTestPassPhrase, EncoderHooks{[&c] { return At(c.hour, c.minute); }, {}});
        ASSERT_EQ(encoder.EncodeTemplate(dir_.File("in.zqm"), dir_.File("out"), "", "2"), 1);
        EXPECT_EQ(Decode(dir_.File("out")).timestamp, std::string("Sat Mar  7 ") + c.time);
    }
}

#ifdef ZQ_TEMPLATE_REFEREE
// An independent reader (referee/decode_template.py) must read what the encoder wrote.
TEST_F(EncodeTemplateTest, IndependentReaderAgrees) {
    // The reader gets the phrase as a file, which keeps its two line feeds out of the command
    // line.
    WriteBytes(dir_.File("phrase"), kTestPassPhrase);
    std::string binary;
    // 7 shares no factor with 256, so the first 256 bytes take every value once; 300 bytes also
    // leave a 4-byte tail in version 1, past offset 255.
    for (int i = 0; i < 300; ++i) binary += static_cast<char>(i * 7);
    for (const char* version : {"1", "2"}) {
        for (const std::string& t : {std::string(), std::string("abc"), std::string(16, 'x'), binary}) {
            WriteBytes(dir_.File("in"), t);
            ASSERT_EQ(encoder_.EncodeTemplate(dir_.File("in"), dir_.File("out"), "Hdr", version), 1);
            std::string command = std::string("/usr/bin/python3 ") + ZQ_TEMPLATE_REFEREE + " '" + dir_.File("phrase") +
                                  "' '" + dir_.File("out") + "'";
            std::FILE* p = popen(command.c_str(), "r");
            ASSERT_NE(p, nullptr);
            std::string line;
            char chunk[4096];
            while (std::fgets(chunk, sizeof chunk, p) != nullptr) line += chunk;
            EXPECT_EQ(pclose(p), 0) << line;
            std::string expected = std::string(version) + " " + Hex("Hdr") + " " +
                                   (version[0] == '2' ? Hex("Sat Mar  7 01:05:09 PM") : "-") + " " +
                                   (t.empty() ? "-" : Hex(t)) + "\n";
            // The reader prints version, custom header, timestamp and body, the last three in hex,
            // with "-" for an absent timestamp or an empty body.
            EXPECT_EQ(line, expected) << "version " << version << ", " << t.size() << " bytes";
        }
    }
}
#endif
