// The encoder end to end on the real Windows file system (under 32-bit Wine in CI): the
// system's file search, real templates, messages recorded instead of shown.
#include <windows.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "encode_template.h"
#include "encoder_messages.h"
#include "run_encoder.h"
#include "scratch_dir.h"
#include "template_format.h"

using namespace zq::protect;
using namespace zq::protect::testing;

namespace {

// Keeps the text but not the kind, and answers yes to everything, so a question would not stop a
// run here; it would show up as an extra entry in shown.
class RecordingSink : public MessageSink {
public:
    std::vector<std::string> shown;
    bool Show(MessageKind, const std::string& text) override {
        shown.push_back(text);
        return true;
    }
};

// googletest constructs a new fixture for each test, so each one starts with its own source tree,
// an empty out folder and no messages.
class PageEncoderTest : public ::testing::Test {
protected:
    PageEncoderTest() {
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, cwd);
        // The scratch path is taken as relative to the current directory and is made absolute
        // here, because the encoder leaves a relative path with backslashes as it is.
        root_ = std::string(cwd) + "\\" + dir_.Path().string();
        // Backslashes throughout, since the expected messages are built with Path and compared as
        // exact text.
        for (char& c : root_)
            if (c == '/') c = '\\';
        std::filesystem::create_directories(dir_.Path() / "src" / "sub");
        std::filesystem::create_directories(dir_.Path() / "out");
        WriteBytes(Path("src\\page.zqm"), "<zq:page>page</zq:page>");
        WriteBytes(Path("src\\other.zqm"), "<zq:page>other</zq:page>");
        WriteBytes(Path("src\\notes.txt"), "not a template");
        WriteBytes(Path("src\\sub\\deep.zqm"), "<zq:page>deep</zq:page>");
    }

    // Plain joining without tidying, so spellings such as "src\.\sub" reach the encoder as
    // written.
    std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }

    // Runs with the real file search and the real template encoder. The factory ignores the
    // pass-phrase lookup, because encoder_ already holds the test phrase; no environment variable
    // or phrase file is involved.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "pageencoder.exe");
        EncoderEnvironment env{WindowsFileSystem(), messages_, [this](PassPhraseLookup&) -> EncodeFunction {
                                   return [this](const std::string& in, const std::string& out, const std::string& h,
                                                 const std::string& v) { return encoder_.EncodeTemplate(in, out, h, v); };
                               }};
        return RunEncoder(args, env);
    }

    // Decodes with the same phrase as encoder_. The placeholder keeps a file that was never
    // encoded from passing as one with an empty body.
    std::string Body(const std::string& relative) {
        DecodedTemplate d;
        if (!DecodeTemplate(kTestPassPhrase, ReadBytes(Path(relative)), d)) return "<not encoded>";
        return d.body;
    }

    // Declared first, so it exists before the constructor body builds root_ and the tree from it,
    // and is destroyed after the other members.
    ScratchDir dir_;
    std::string root_;
    RecordingSink messages_;
    TemplateEncoder encoder_{kTestPassPhrase};
};

}  // namespace

TEST_F(PageEncoderTest, SingleFile) {
    ASSERT_EQ(Run({Path("src\\page.zqm"), Path("out\\page.enc"), "/v", "2", "/h", "Header"}), 0);
    EXPECT_EQ(Body("out\\page.enc"), "<zq:page>page</zq:page>");
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(PageEncoderTest, WildcardSet) {
    ASSERT_EQ(Run({Path("src\\*.zqm"), Path("out\\*.enc"), "/v", "1"}), 0);
    EXPECT_EQ(Body("out\\page.zqm.enc"), "<zq:page>page</zq:page>");
    EXPECT_EQ(Body("out\\other.zqm.enc"), "<zq:page>other</zq:page>");
    // The pattern has to select by extension: notes.txt lies in the same folder and must not be
    // encoded.
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "out" / "notes.txt.enc"));
}

TEST_F(PageEncoderTest, RecursiveTree) {
    ASSERT_EQ(Run({Path("src\\*.zqm"), Path("out"), "/r", "/v", "2"}), 0);
    EXPECT_EQ(Body("out\\page.zqm"), "<zq:page>page</zq:page>");
    // out\sub does not exist beforehand, so this also shows that the run creates it.
    EXPECT_EQ(Body("out\\sub\\deep.zqm"), "<zq:page>deep</zq:page>");
    EXPECT_EQ(ReadBytes(Path("src\\sub\\deep.zqm")), "<zq:page>deep</zq:page>");
}

// The second run meets a page.zqm that is already encoded and must refuse it rather than encode it
// twice. The first run showed nothing, so the single message belongs to the second.
TEST_F(PageEncoderTest, InPlaceThenAgainRefused) {
    ASSERT_EQ(Run({Path("src\\*.zqm"), "/q", "/v", "2"}), 0);
    EXPECT_EQ(Body("src\\page.zqm"), "<zq:page>page</zq:page>");
    EXPECT_EQ(Body("src\\other.zqm"), "<zq:page>other</zq:page>");
    EXPECT_EQ(ReadBytes(Path("src\\notes.txt")), "not a template");
    ASSERT_EQ(Run({Path("src\\page.zqm"), "/q", "/v", "2"}), 1);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0], messages::kCouldNotEncrypt);
}

// The output folder is itself part of the tree being walked. The files directly in src are written
// into src\sub, while deep.zqm, which was there before, must keep its plain text.
TEST_F(PageEncoderTest, OutputInsideTheWalkedTree) {
    ASSERT_EQ(Run({Path("src"), Path("src\\sub"), "/r", "/v", "1"}), 0);
    EXPECT_EQ(Body("src\\sub\\page.zqm"), "<zq:page>page</zq:page>");
    EXPECT_EQ(ReadBytes(Path("src\\sub\\deep.zqm")), "<zq:page>deep</zq:page>") << "not walked into";
}

TEST_F(PageEncoderTest, OutputInsideTheWalkedTreeSpelledOtherwise) {
    for (const char* output : {"src\\.\\sub", "src\\\\sub\\*.*", "out\\..\\src\\sub\\"}) {
        ASSERT_EQ(Run({Path("src"), Path(output), "/r", "/v", "1", "/q"}), 0) << output;
        EXPECT_EQ(ReadBytes(Path("src\\sub\\deep.zqm")), "<zq:page>deep</zq:page>") << output;
        // Walking into the output folder would repeat the subfolder below it and create
        // src\sub\sub.
        EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "src" / "sub" / "sub")) << output;
        // Removes what this round wrote, so the next spelling starts from the same tree. A
        // directory as input takes notes.txt too, hence three files.
        std::filesystem::remove(dir_.Path() / "src" / "sub" / "page.zqm");
        std::filesystem::remove(dir_.Path() / "src" / "sub" / "other.zqm");
        std::filesystem::remove(dir_.Path() / "src" / "sub" / "notes.txt");
    }
}

// Each input is written to the one output name in turn; the sources stay as they were.
TEST_F(PageEncoderTest, OneOutputNameTakesEveryInputInTurn) {
    ASSERT_EQ(Run({Path("src\\*.zqm"), Path("out\\new.*"), "/v", "2"}), 0);
    EXPECT_TRUE(messages_.shown.empty());
    std::string last = Body("out\\new.zqm");
    // The order of the system's file search is not fixed here, so either source may have been
    // written last.
    EXPECT_TRUE(last == "<zq:page>page</zq:page>" || last == "<zq:page>other</zq:page>") << last;
    EXPECT_EQ(ReadBytes(Path("src\\page.zqm")), "<zq:page>page</zq:page>");
    EXPECT_EQ(ReadBytes(Path("src\\other.zqm")), "<zq:page>other</zq:page>");
}

// The three runs share one sink, so the messages are checked by position after the last run.
TEST_F(PageEncoderTest, MessagesNameThePaths) {
    EXPECT_EQ(Run({Path("src\\missing.zqm"), Path("out\\x.enc"), "/v", "2"}), 1);
    EXPECT_EQ(Run({Path("src\\page.zqm"), Path("nodir"), "/v", "2"}), 1);
    // This output ends in a file name inside a folder that does not exist. It gets the general
    // encoding message, not the one about the OutFile directory.
    EXPECT_EQ(Run({Path("src\\page.zqm"), Path("no\\such\\dir\\x.enc"), "/v", "2"}), 1);
    ASSERT_EQ(messages_.shown.size(), 3u);
    EXPECT_EQ(messages_.shown[0], "The specified file(s) \"" + Path("src\\missing.zqm") + "\" does not exist");
    EXPECT_EQ(messages_.shown[1], "The OutFile directory \"" + Path("nodir") + "\" is not valid");
    EXPECT_EQ(messages_.shown[2], messages::kCouldNotEncrypt);
}
