/*
 * Checks the encoder's decisions without encoding anything: how paths and switches are read, which
 * files a run picks, where each would be written and which message a refusal shows. The RunEncoder
 * tests fill an Encoder's in-memory tree, call Run, then compare the exit code with the messages
 * and calls it recorded. Each run gets a new Encoder, because those two lists are not cleared
 * between runs. The PassPhraseSetting tests load real scratch files instead, named through an
 * environment variable that stays set in the process until another row or test replaces it.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "command_line.h"
#include "encoder_messages.h"
#include "fake_file_system.h"
#include "pass_phrase_setting.h"
#include "path_rules.h"
#include "run_encoder.h"
#include "scratch_dir.h"

using namespace zq::protect;
using namespace zq::protect::testing;

namespace {

struct Shown {
    MessageKind kind;
    std::string text;
};

// Stands in for the user. Only a Confirm can be turned down, by setting answerYes to false before
// the run; the other kinds return true whatever the flag says.
class RecordingSink : public MessageSink {
public:
    bool answerYes = true;
    std::vector<Shown> shown;
    bool Show(MessageKind kind, const std::string& text) override {
        shown.push_back({kind, text});
        return kind != MessageKind::Confirm || answerYes;
    }
};

// The defaulted comparison lets a test compare whole vectors of calls, so the order of encoding is
// checked along with the four strings.
struct EncodeCall {
    std::string input, output, header, version;
    bool operator==(const EncodeCall&) const = default;
};

// Lets googletest print a readable call when vectors differ. It has to sit in the namespace of
// EncodeCall to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const EncodeCall& c) {
    return os << c.input << " -> " << c.output << " [" << c.header << "] v" << c.version;
}

// Runs the encoder over a table file system, recording every file it would encode.
class Encoder {
public:
    // Filled before Run and read after it: a test looks in fs.made for the directories the run
    // created.
    FakeFileSystem fs;
    RecordingSink messages;
    std::vector<EncodeCall> calls;
    // Compared with the input path as an exact string, so it must be spelled the way the encoder
    // passes it, for example C:\src\page.zqm.
    std::string failOn;  // input whose encoding fails
    PassPhraseProblem problem = PassPhraseProblem::None;

    // Puts a program name in front, as in argv, so that tests list only the real arguments. The
    // result is the exit code: 0 for a finished run, 1 for a refused, declined or failed one.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "pageencoder.exe");
        // The environment takes a factory, not the encode function itself. The factory reports
        // through lookup where the pass phrase was sought and what was wrong, and RunEncoder
        // builds its refusal text from these.
        EncoderEnvironment env{fs, messages, [this](PassPhraseLookup& lookup) -> EncodeFunction {
                                   lookup.where = "C:\\tools\\pageencoder.passphrase";
                                   lookup.problem = problem;
                                   // An empty std::function means there is nothing to encode with;
                                   // calling it would throw std::bad_function_call, so RunEncoder
                                   // has to stop before the first file.
                                   if (problem != PassPhraseProblem::None) return {};
                                   return [this](const std::string& in, const std::string& out, const std::string& h,
                                                 const std::string& v) {
                                       // Recorded before the result is decided, so a file that
                                       // fails still counts as one call.
                                       calls.push_back({in, out, h, v});
                                       // An EncodeFunction returns nonzero for success and 0 for
                                       // failure, the opposite of the exit code from Run.
                                       return in == failOn ? 0 : 1;
                                   };
                               }};
        return RunEncoder(args, env);
    }
    // Gives a placeholder when there is no message or more than one, so the caller's comparison
    // fails with readable text instead of indexing an empty vector.
    std::string OnlyMessage() const { return messages.shown.size() == 1 ? messages.shown[0].text : "<not one message>"; }
};

FakeFileSystem SourceTree() {
    FakeFileSystem fs;
    fs.Dir("C:\\src").File("C:\\src\\page.zqm").File("C:\\src\\other.zqm").File("C:\\src\\notes.txt");
    fs.Dir("C:\\src\\sub").File("C:\\src\\sub\\deep.zqm");
    fs.Dir("D:\\out");
    return fs;
}

}  // namespace

TEST(PathRules, TextRules) {
    FakeFileSystem fs = SourceTree();
    EXPECT_EQ(MakeAbsolute("page.zqm", fs), "C:\\work\\page.zqm");
    EXPECT_EQ(MakeAbsolute("C:\\src\\page.zqm", fs), "C:\\src\\page.zqm");
    // Only a bare name is joined to the current folder, here C:\work. A relative path that already
    // has a backslash comes back unchanged.
    EXPECT_EQ(MakeAbsolute("sub\\page.zqm", fs), "sub\\page.zqm");
    EXPECT_TRUE(IsDirectory("C:\\src", fs));
    EXPECT_FALSE(IsDirectory("C:\\src\\page.zqm", fs));
    EXPECT_FALSE(IsDirectory(".", fs));
    // An existing directory is its own directory part and gets no trailing backslash. Other paths
    // are cut after the last backslash, which is kept, so callers meet both forms.
    EXPECT_EQ(DirectoryPart("C:\\src", fs), "C:\\src");
    EXPECT_EQ(DirectoryPart("C:\\src\\*.zqm", fs), "C:\\src\\");
    EXPECT_EQ(FilePattern("C:\\src\\*.zqm"), "*.zqm");
    // A last component without a dot counts as a directory name, so the pattern becomes "*.*" even
    // for a file called README.
    EXPECT_EQ(FilePattern("C:\\src\\README"), "*.*");
    EXPECT_EQ(FilePattern("C:\\src\\page.zqm"), "page.zqm");
    // A wildcard in the second argument alone is enough.
    EXPECT_TRUE(HasWildcard("page.zqm", "*.enc"));
    EXPECT_FALSE(HasWildcard("page.zqm", "page.enc"));
}

TEST(PathRules, MapOutputNameFollowsTheOutputPattern) {
    struct Case {
        const char* output;
        const char* file;
        const char* expected;
    } cases[] = {
        {"D:\\out\\*.*", "page.zqm", "D:\\out\\page.zqm"},
        {"D:\\out\\*.enc", "page.zqm", "D:\\out\\page.zqm.enc"},
        {"D:\\out\\new.*", "page.zqm", "D:\\out\\new.zqm"},
        {"D:\\out.d\\x*", "page.zqm", "D:\\out\\xzqm"},
        {"D:\\out\\x*", "page.zqm", "D:\\out\\page.zqm"},  // no "." in the path: the pattern is "*.*"
        {"D:\\out\\fixed.enc", "page.zqm", "D:\\out\\fixed.enc"},
        {"D:\\out\\*.*", "README", "D:\\out\\README"},
        {"D:\\out\\new.*", "README", "D:\\out\\new."},
    };
    // The input folder has a dot in its name on purpose. The extension must come from the file
    // name alone: for README under C:\my.src it is empty and "new.*" gives "new.", whereas a
    // search of the full path would find "src\README" after the last dot.
    for (const Case& c : cases)
        EXPECT_EQ(MapOutputName(c.output, std::string("C:\\my.src\\") + c.file, c.file, "D:\\out\\"), c.expected)
            << c.output << " " << c.file;
}

TEST(CommandLine, ParsesSwitchesAndValues) {
    EncoderCommandLineInfo info;
    // Mixes both switch characters and both letter cases, and puts switches between the two paths,
    // to show that paths are told apart by their order among the arguments that are neither
    // switches nor switch values.
    ParseCommandLine({"pe", "-V", "2", "in.zqm", "/h", "My header", "/R", "/q", "out.zqm"}, info);
    EXPECT_EQ(info.version, "2");
    EXPECT_TRUE(info.versionGiven);
    EXPECT_EQ(info.inputPath, "in.zqm");
    EXPECT_EQ(info.outputPath, "out.zqm");
    EXPECT_EQ(info.customHeader, "My header");
    EXPECT_TRUE(info.recurse && info.quiet && info.inputGiven && info.outputGiven);
    // Counts the arguments after the program name, including the values of /v and /h: four
    // switches, two values and two paths.
    EXPECT_EQ(info.argumentCount, 8);
}

// Each row must end in exit code 1 with one message and no file encoded. Leaving out /v shows the
// usage text as information, not as an error, while /v without a value is an error of its own.
// Switches can't be joined, so "/rq" is refused. A bare missing name is reported with the current
// folder in front.
TEST(RunEncoder, CommandLineMessages) {
    struct Case {
        std::vector<std::string> args;
        MessageKind kind;
        std::string text;
    } cases[] = {
        {{}, MessageKind::Information, messages::kUsage},
        {{"C:\\src\\page.zqm", "D:\\out\\page.enc"}, MessageKind::Information, messages::kUsage},
        {{"C:\\src\\page.zqm", "/v"}, MessageKind::Error, "The version number was ommitted"},
        {{"C:\\src\\page.zqm", "/v", "2", "/h"}, MessageKind::Error, "The encryption header was ommitted"},
        {{"/x", "C:\\src\\page.zqm", "/v", "2"}, MessageKind::Error, "An incorrect switch was passed"},
        {{"/rq", "C:\\src\\page.zqm", "/v", "2"}, MessageKind::Error, "An incorrect switch was passed"},
        {{"a.zqm", "b.zqm", "c.zqm", "/v", "2"}, MessageKind::Error, "Too many parameters were passed"},
        {{"C:\\src\\page.zqm", "D:\\nodir", "/v", "2"}, MessageKind::Error,
         "The OutFile directory \"D:\\nodir\" is not valid"},
        {{"C:\\src\\missing.zqm", "D:\\out\\x.enc", "/v", "2"}, MessageKind::Error,
         "The specified file(s) \"C:\\src\\missing.zqm\" does not exist"},
        {{"missing.zqm", "D:\\out\\x.enc", "/v", "2"}, MessageKind::Error,
         "The specified file(s) \"C:\\work\\missing.zqm\" does not exist"},
    };
    for (const Case& c : cases) {
        Encoder e;
        e.fs = SourceTree();
        EXPECT_EQ(e.Run(c.args), 1);
        // Must be an ASSERT: the next lines index the first message, which would be out of bounds
        // if nothing had been shown.
        ASSERT_EQ(e.messages.shown.size(), 1u) << c.text;
        EXPECT_EQ(e.messages.shown[0].kind, c.kind);
        EXPECT_EQ(e.messages.shown[0].text, c.text);
        EXPECT_TRUE(e.calls.empty());
    }
}

TEST(RunEncoder, UsageTextIsExact) {
    // 53 is the length of the expected start: 39 characters, the line break and 13 more. Change
    // the number together with the text.
    EXPECT_EQ(std::string(messages::kUsage).substr(0, 53), "pageencoder Template Encryption Utility\nOskiver Corp.");
    EXPECT_NE(std::string(messages::kUsage).find("[/h \"This is a header...\"] /v \"2\" \n\n\tinfile\t"),
              std::string::npos);
}

// The arguments are valid in each row, so the pass phrase is the only reason to refuse. The path
// in the expected texts is the one Run's factory stores in lookup.where.
TEST(RunEncoder, MissingPassPhraseIsRefusedSayingWhatIsWrong) {
    const struct {
        PassPhraseProblem problem;
        std::string text;
    } cases[] = {
        {PassPhraseProblem::NoFile,
         "The template pass phrase is not configured: there is no file \"C:\\tools\\pageencoder.passphrase\". Put the "
         "pass phrase in that file or name its file in the environment variable ZQ_PAGEENCODER_PASSPHRASE_FILE"},
        {PassPhraseProblem::NamedFileMissing,
         "The pass-phrase file \"C:\\tools\\pageencoder.passphrase\" named by ZQ_PAGEENCODER_PASSPHRASE_FILE does not "
         "exist. Create it or correct the variable"},
        {PassPhraseProblem::Unreadable,
         "The pass-phrase file \"C:\\tools\\pageencoder.passphrase\" could not be read. Make it readable for the "
         "account that runs pageencoder"},
        {PassPhraseProblem::Empty,
         "The pass-phrase file \"C:\\tools\\pageencoder.passphrase\" is empty. Put the template pass phrase in it"},
    };
    for (const auto& c : cases) {
        Encoder e;
        e.fs = SourceTree();
        e.problem = c.problem;
        EXPECT_EQ(e.Run({"C:\\src\\page.zqm", "D:\\out\\page.enc", "/v", "2"}), 1);
        EXPECT_EQ(e.OnlyMessage(), c.text);
        EXPECT_TRUE(e.calls.empty());
    }
}

// The calls are compared in order, first the files of a folder and then those of its subfolders.
// An output that is an existing directory keeps the input names, and /r repeats the subfolder
// below it: C:\src\sub\deep.zqm goes to D:\out\sub\deep.zqm. Without /h the header passed on is
// empty.
TEST(RunEncoder, EncodesOneFileSetsAndTrees) {
    struct Case {
        std::vector<std::string> args;
        std::vector<EncodeCall> calls;
    } cases[] = {
        {{"C:\\src\\page.zqm", "D:\\out\\page.enc", "/v", "2", "/h", "H"},
         {{"C:\\src\\page.zqm", "D:\\out\\page.enc", "H", "2"}}},
        {{"C:\\src\\*.zqm", "D:\\out\\*.enc", "/v", "1"},
         {{"C:\\src\\page.zqm", "D:\\out\\page.zqm.enc", "", "1"}, {"C:\\src\\other.zqm", "D:\\out\\other.zqm.enc", "", "1"}}},
        {{"C:\\src\\*.zqm", "D:\\out", "/v", "2", "/r"},
         {{"C:\\src\\page.zqm", "D:\\out\\page.zqm", "", "2"},
          {"C:\\src\\other.zqm", "D:\\out\\other.zqm", "", "2"},
          {"C:\\src\\sub\\deep.zqm", "D:\\out\\sub\\deep.zqm", "", "2"}}},
        // A directory as input: every file in it, and with /r every file below it.
        {{"C:\\src", "D:\\out", "/v", "2"},
         {{"C:\\src\\page.zqm", "D:\\out\\page.zqm", "", "2"},
          {"C:\\src\\other.zqm", "D:\\out\\other.zqm", "", "2"},
          {"C:\\src\\notes.txt", "D:\\out\\notes.txt", "", "2"}}},
        {{"C:\\src", "D:\\out", "/v", "2", "/r"},
         {{"C:\\src\\page.zqm", "D:\\out\\page.zqm", "", "2"},
          {"C:\\src\\other.zqm", "D:\\out\\other.zqm", "", "2"},
          {"C:\\src\\notes.txt", "D:\\out\\notes.txt", "", "2"},
          {"C:\\src\\sub\\deep.zqm", "D:\\out\\sub\\deep.zqm", "", "2"}}},
        // In place with /q: no question, every file over itself.
        {{"C:\\src\\*.zqm", "/q", "/v", "2"},
         {{"C:\\src\\page.zqm", "C:\\src\\page.zqm", "", "2"}, {"C:\\src\\other.zqm", "C:\\src\\other.zqm", "", "2"}}},
    };
    for (const Case& c : cases) {
        Encoder e;
        e.fs = SourceTree();
        EXPECT_EQ(e.Run(c.args), 0) << c.args[0];
        EXPECT_EQ(e.calls, c.calls) << c.args[0];
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(e.messages.shown.empty()) << e.messages.shown.front().text;
    }
}

TEST(RunEncoder, RecursionCreatesTheOutputSubdirectories) {
    Encoder e;
    e.fs = SourceTree();
    e.fs.Dir("C:\\src\\sub\\deeper").File("C:\\src\\sub\\deeper\\x.zqm");
    ASSERT_EQ(e.Run({"C:\\src\\*.zqm", "D:\\out", "/v", "2", "/r"}), 0);
    // A parent has to be created before its child. D:\out already exists and so is not in the
    // list.
    EXPECT_EQ(e.fs.made, (std::vector<std::string>{"D:\\out\\sub", "D:\\out\\sub\\deeper"}));
    EXPECT_EQ(e.calls.back().output, "D:\\out\\sub\\deeper\\x.zqm");
}

// Without /q, a run that would overwrite its sources has to ask, whether the output is left out or
// names the input itself. A declined question ends with exit code 1 and nothing encoded.
TEST(RunEncoder, InPlaceWarningAsksFirst) {
    const std::vector<std::vector<std::string>> asking = {
        {"C:\\src\\*.zqm", "/v", "2"},
        {"C:\\src\\page.zqm", "C:\\src\\page.zqm", "/v", "2"},
        {"C:\\src\\page.zqm", "/v", "2"},
    };
    for (const auto& args : asking) {
        Encoder no;
        no.fs = SourceTree();
        no.messages.answerYes = false;
        EXPECT_EQ(no.Run(args), 1);
        ASSERT_EQ(no.messages.shown.size(), 1u);
        EXPECT_EQ(no.messages.shown[0].kind, MessageKind::Confirm);
        EXPECT_EQ(no.messages.shown[0].text, messages::kInPlaceWarning);
        EXPECT_TRUE(no.calls.empty());

        Encoder yes;
        yes.fs = SourceTree();
        EXPECT_EQ(yes.Run(args), 0);
        EXPECT_FALSE(yes.calls.empty());
        // After a yes, the output path must be the input path itself, character for character.
        for (const EncodeCall& c : yes.calls) EXPECT_EQ(c.input, c.output);
    }
    Encoder other;  // another name in the same directory is not in place
    other.fs = SourceTree();
    EXPECT_EQ(other.Run({"C:\\src\\page.zqm", "C:\\src\\page.enc", "/v", "2"}), 0);
    EXPECT_TRUE(other.messages.shown.empty());
}

TEST(RunEncoder, StopsAtTheFirstFileThatCannotBeEncoded) {
    Encoder e;
    e.fs = SourceTree();
    e.failOn = "C:\\src\\page.zqm";
    EXPECT_EQ(e.Run({"C:\\src\\*.zqm", "D:\\out\\*.enc", "/v", "2"}), 1);
    // Two files match the pattern. One call shows that other.zqm was not tried after page.zqm
    // failed.
    EXPECT_EQ(e.calls.size(), 1u);
    EXPECT_EQ(e.OnlyMessage(), messages::kCouldNotEncrypt);

    Encoder single;
    single.fs = SourceTree();
    single.failOn = "C:\\src\\page.zqm";
    EXPECT_EQ(single.Run({"C:\\src\\page.zqm", "D:\\out\\p.enc", "/v", "2"}), 1);
    EXPECT_EQ(single.OnlyMessage(), messages::kCouldNotEncrypt);
}

// One output name for many inputs: each file is written to it in turn, the last one stays.
TEST(RunEncoder, OneOutputNameTakesEveryInputInTurn) {
    // Both inputs end in .zqm, so "new.*" yields new.zqm for each; "all.enc" has no star and is
    // the same name for any input. Neither case may raise a question or an error.
    for (const char* output : {"D:\\out\\new.*", "D:\\out\\all.enc"}) {
        const std::string name = std::string(output) == "D:\\out\\new.*" ? "D:\\out\\new.zqm" : output;
        Encoder e;
        e.fs = SourceTree();
        EXPECT_EQ(e.Run({"C:\\src\\*.zqm", output, "/v", "2"}), 0) << output;
        EXPECT_EQ(e.calls, (std::vector<EncodeCall>{{"C:\\src\\page.zqm", name, "", "2"},
                                                    {"C:\\src\\other.zqm", name, "", "2"}}));
        EXPECT_TRUE(e.messages.shown.empty()) << output;
    }
}

// Writing into a folder of the walked tree must not feed the encoder its own output,
// however the folder is spelled.
TEST(RunEncoder, DoesNotWalkIntoItsOutputDirectory) {
    const char* spellings[] = {
        "C:\\SRC\\enc",           "C:\\src\\\\enc\\*.*",  "C:\\src\\.\\enc\\*.*",
        "..\\src\\enc\\*.*",    "C:\\src\\sub\\..\\enc\\*.*", "\\src\\enc\\*.*",
        "C:\\src\\enc.\\*.*",   "C:src\\..\\..\\src\\enc\\*.*", "C:\\src/enc\\*.*",
    };
    // Each spelling leads to C:\src\enc. The relative ones start from C:\work:
    // "C:src\..\..\src\enc" becomes C:\work\src\..\..\src\enc, and the two steps up reach the root
    // before going down again.
    for (const char* output : spellings) {
        Encoder e;
        e.fs = SourceTree();
        // old.zqm matches the input pattern, so a walk that entered the output folder would encode
        // it as a fourth file. The three expected calls are page.zqm, other.zqm and sub\deep.zqm.
        e.fs.Dir("C:\\src\\enc").File("C:\\src\\enc\\old.zqm");
        EXPECT_EQ(e.Run({"C:\\src\\*.zqm", output, "/v", "2", "/r"}), 0) << output;
        for (const EncodeCall& c : e.calls) EXPECT_EQ(c.input.find("C:\\src\\enc"), std::string::npos) << output;
        EXPECT_EQ(e.calls.size(), 3u) << output;
    }
}

// The result is a form for comparing folders: lower case, single backslashes, and no trailing one
// except at a drive root. Steps up stop at the root. A drive without a backslash means that
// drive's current folder, which is C:\work for C: and the root for D:. Trailing dots and spaces go
// from the last component, but a middle one loses only a single dot, so "a..." stays.
TEST(PathRules, FullPathResolvesEverySpellingOfAFolder) {
    FakeFileSystem fs;  // current folder C:\work
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Src\\Enc", "c:\\src\\enc"},          {"C:\\src\\\\enc\\", "c:\\src\\enc"},
        {"C:\\src\\.\\enc", "c:\\src\\enc"},     {"..\\src\\enc", "c:\\src\\enc"},
        {"enc", "c:\\work\\enc"},                  {".\\enc\\..\\x", "c:\\work\\x"},
        {"\\src", "c:\\src"},                      {"C:\\..\\..\\src", "c:\\src"},
        {"C:\\src\\enc. ", "c:\\src\\enc"},        {"C:\\src.\\enc", "c:\\src\\enc"},
        {"C:\\a...\\b", "c:\\a...\\b"},           {"C:src", "c:\\work\\src"},
        {"D:src", "d:\\src"},                        {"C:/src/enc", "c:\\src\\enc"},
        {"C:\\", "c:\\"},                          {"\\\\Server\\Share\\.\\x", "\\\\server\\share\\x"},
    };
    for (const auto& [path, full] : cases) EXPECT_EQ(FullPath(path, fs), full) << path;
}

namespace {
// An empty value differs by platform: _putenv_s removes the variable, while setenv leaves it
// defined but empty. The loader has to treat both as no file named.
void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    // The last argument allows overwriting, which is needed because the tests set the same
    // variable repeatedly.
    setenv(name, value.c_str(), 1);
#endif
}
}  // namespace

TEST(PassPhraseSetting, ReadsTheNamedFileExactly) {
    ScratchDir dir;
    PassPhraseLookup lookup;
    std::string phrase;
    WriteBytes(dir.File("phrase"), kTestPassPhrase);
    SetVariable(kPassPhraseFileVariable, dir.File("phrase"));
    ASSERT_TRUE(LoadPassPhrase(phrase, lookup));
    // The phrase must come back byte for byte. A loader that trimmed line ends would produce a
    // different pass phrase.
    EXPECT_EQ(phrase, kTestPassPhrase) << "line feeds included";
    EXPECT_EQ(lookup.where, dir.File("phrase"));
    EXPECT_EQ(lookup.problem, PassPhraseProblem::None);
}

TEST(PassPhraseSetting, SaysWhatIsWrongWithTheFile) {
    ScratchDir dir;
    WriteBytes(dir.File("empty"), "");
    std::filesystem::create_directory(dir.File("folder"));  // there, but no readable file
    const struct {
        std::string variable;
        PassPhraseProblem problem;
    } cases[] = {
        {dir.File("empty"), PassPhraseProblem::Empty},
        {dir.File("missing"), PassPhraseProblem::NamedFileMissing},
        {dir.File("folder"), PassPhraseProblem::Unreadable},
        {"", PassPhraseProblem::NoFile},  // no pageencoder.passphrase beside the test program
    };
    for (const auto& c : cases) {
        // The lookup is new in each row, so a problem reported for one file can't carry over to
        // the next.
        SetVariable(kPassPhraseFileVariable, c.variable);
        PassPhraseLookup lookup;
        std::string phrase;
        EXPECT_FALSE(LoadPassPhrase(phrase, lookup)) << c.variable;
        EXPECT_EQ(lookup.problem, c.problem) << c.variable;
        if (c.variable.empty()) {
            // The default file lies beside the test program, whose folder varies, so only the file
            // name can be checked.
            EXPECT_NE(lookup.where.find("pageencoder.passphrase"), std::string::npos) << lookup.where;
        } else {
            EXPECT_EQ(lookup.where, c.variable);
        }
    }
}
