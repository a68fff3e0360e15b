// wrapgencli.exe as a process under Wine, beside its English library: a table of command
// lines with their output and whole 32-bit exit codes, and what each run wrote.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq_test/windows_process.h>
#include <zq_test/test_paths.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string kProgram = zqtest::deliverablePath("wrapgencli.exe");

// Turns an absolute Unix path into its place on Wine's Z: drive, so /work/a.tlb becomes
// Z:\work\a.tlb. Other paths are returned as they are.
std::string hostPath(std::string path) {
    if (!path.empty() && path[0] == '/') {
        for (char& c : path) c = c == '/' ? '\\' : c;
        path = "Z:" + path;
    }
    return path;
}

const std::string kFixture = hostPath(ZQ_MODEL_FIXTURE_TLB);
const std::string kTally = hostPath(ZQ_TALLY_TLB);
const fs::path kTallyGolden = hostPath(ZQ_TALLY_GOLDEN_DIR);
const fs::path kWork = hostPath(ZQ_CLI_WORK_DIR);

// A file that does not exist reads as empty text, so a search in it fails the expectation instead
// of throwing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system's text for an error, as the program prints it (Wine's wording differs from Windows').
std::string systemText(DWORD code) {
    char text[512] = {};
    // Inserts are ignored because no arguments are passed for them. The trailing blanks and line
    // breaks are cut off below, as the program does before printing.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    return std::string(text, length);
}

// Quoted so that a path with blanks stays one argument.
std::string inQuotes(const fs::path& path) { return "\"" + path.string() + "\""; }

// The usage text is whatever the English library says; its first and last lines stand for it.
bool isUsage(const std::string& output) {
    return output.rfind("Usage:\n", 0) == 0 && output.find("Exit codes:") != std::string::npos;
}

class WrapgenCli : public ::testing::Test {
protected:
    // The registry key goes too: kept settings would give /default something to work with, and the
    // row that expects none would fail.
    void SetUp() override {
        fs::remove_all(kWork);
        fs::create_directories(kWork);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Orvik\\Braxonia\\1.1\\wrapgen");
    }
    // Binary mode keeps the line feeds as written. The temporary stream is closed at the end of
    // its statement, so the file is complete before the program reads it.
    static fs::path file(const std::string& name, const std::string& text) {
        std::ofstream(kWork / name, std::ios::binary) << text;
        return kWork / name;
    }
};

TEST_F(WrapgenCli, CommandLinesOutputsAndExitCodes) {
    const fs::path list = file("list.txt", kFixture + ", com.a, " + (kWork / "outA").string() +
                                               "\nC:\\windows\\system32\\stdole2.tlb , com.b\n\n");
    const fs::path noComma = file("nocomma.txt", kFixture + "\n");
    // The generator writes into existing folders only.
    for (const char* out : {"outA", "out1", "out2", "out3", "out5"}) fs::create_directories(kWork / out);
    file("blocker", "a file where a folder is expected");
    const struct {
        const char* what;
        std::string arguments;
        DWORD code;
        std::string output;  // "usage": the usage text
    } rows[] = {
        {"no argument", "", 1, "usage"},
        {"/? among others", "/IDispatchOnly /?", 0, "usage"},
        {"two positional arguments", "a.tlb p", 1, "usage"},
        {"a clash prefix that is a flag", "/ClashPrefix /IDispatchOnly a.tlb p out", 1, "usage"},
        {"an unknown flag", "/Bogus a.tlb p out", 1, "usage"},
        {"/MoreTlbs followed by a flag", "/MoreTlbs /IDispatchOnly", 1, "usage"},
        {"/MoreTlbs alone is a settings file name", "/MoreTlbs", 0x80004005, ""},
        {"a /MoreTlbs line without a comma", "/MoreTlbs " + inQuotes(noComma), 1, "usage"},
        {"a /MoreTlbs file that is missing", "/MoreTlbs " + inQuotes(kWork / "none.txt") + " x", 1,
         systemText(ERROR_FILE_NOT_FOUND) + "\nusage"},
        {"the type library, package and folder", inQuotes(kFixture) + " com.a " + inQuotes(kWork / "out1"), 0, ""},
        {"flags in any case", "/idispatchonly /CLASHPREFIX q_ " + inQuotes(kFixture) + " com.a " + inQuotes(kWork / "out2"), 0, ""},
        {"more type libraries, one only referred to", "/MoreTlbs " + inQuotes(list), 0, ""},
        {"an external type library", "/ExternalTypelib C:\\windows\\system32\\stdole2.tlb=com.b " + inQuotes(kFixture) +
                                         " com.a " + inQuotes(kWork / "out3"), 0, ""},
        {"an external type library that does not open", "/ExternalTypelib " + inQuotes(kWork / "none.tlb") + "=x " +
                                                            inQuotes(kFixture) + " com.a " + inQuotes(kWork / "out4"), 1,
         "The type library " + (kWork / "none.tlb").string() + " cannot be opened.\n"},
        {"a type library that does not open", inQuotes(kWork / "none.tlb") + " p " + inQuotes(kWork / "out5"), 1,
         "The generation failed with the COM error 0x80022222: "},
        {"dontOverwrite over Java files", "/DontOverwrite " + inQuotes(kFixture) + " com.a " + inQuotes(kWork / "out1"), 1,
         "The generation failed with the COM error 0x80020005: "},
        {"an output folder that cannot be made", inQuotes(kFixture) + " com.a " + inQuotes(kWork / "blocker" / "out"), 1,
         "A Java file for " + kFixture + " could not be written: the output folder is missing or may not be written to.\n"},
        {"/default without settings", "/default", 0x80004005,
         "No settings: wrapgen.xml is not beside the program and no settings are kept in the registry (0x80004005).\n"},
        {"a settings file that is missing", inQuotes(kWork / "none.xml"), 0x80004005, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const zqtest::ProcessOutcome outcome = zqtest::runProcess(kProgram, row.arguments);
        EXPECT_EQ(outcome.code, row.code);
        const size_t usageAt = row.output.find("usage");
        if (usageAt != std::string::npos) {
            EXPECT_EQ(outcome.output.substr(0, usageAt), row.output.substr(0, usageAt));
            EXPECT_TRUE(isUsage(outcome.output.substr(usageAt))) << outcome.output;
        } else if (row.output.find("COM error") != std::string::npos) {
            EXPECT_EQ(outcome.output.rfind(row.output, 0), 0u) << outcome.output;  // then the system's text
            EXPECT_NE(outcome.output.find("No files, or only some, were generated.\n"), std::string::npos);
        } else {
            EXPECT_EQ(outcome.output, row.output);
        }
    }

    // What the successful runs wrote.
    EXPECT_NE(readFile(kWork / "out1" / "IShape.java").find("package com.a;"), std::string::npos);
    EXPECT_NE(readFile(kWork / "out2" / "IShape.java").find("00020400-0000-0000-C000-000000000046"), std::string::npos);
    EXPECT_NE(readFile(kWork / "out2" / "IShape.java").find("ClashPrefix = q_"), std::string::npos);
    EXPECT_TRUE(fs::exists(kWork / "outA" / "IShape.java"));
    EXPECT_FALSE(fs::exists(kWork / "outA" / "IFontDisp.java"));  // stdole2 is only referred to
    EXPECT_TRUE(fs::exists(kWork / "out3" / "BraxoniaInit.java"));
    EXPECT_FALSE(fs::exists(kWork / "out4"));
}

// A file as the golden files hold it: line feeds alone, the library by its name, and what
// follows " Generated " left out (the date, and the language library's comment line, which the
// golden files have injected).
std::string comparable(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    for (size_t at; (at = text.find(kTally)) != std::string::npos;) text.replace(at, kTally.size(), "tallyfixture.tlb");
    const std::string generated = " Generated ";
    for (size_t at = text.find(generated); at != std::string::npos; at = text.find(generated, at + 1)) {
        const size_t from = at + generated.size();
        text.erase(from, text.find('\n', from) - from);
    }
    return text;
}

// The tally fixture's files, which the Linux build compiles and calls through the bridge, are
// what the program writes, in both proxy forms.
TEST_F(WrapgenCli, WritesTheTallyFixturesGoldenFiles) {
    const struct {
        const char* flags;
        const char* package;
    } forms[] = {{"", "tallyvtbl"}, {"/IDispatchOnly ", "tallydisp"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.package);
        const fs::path out = kWork / form.package;
        fs::create_directories(out);
        const zqtest::ProcessOutcome outcome =
            zqtest::runProcess(kProgram, form.flags + inQuotes(kTally) + " " + form.package + " " + inQuotes(out));
        ASSERT_EQ(outcome.code, 0u) << outcome.output;
        size_t files = 0;
        for (const auto& golden : fs::directory_iterator(kTallyGolden / form.package)) {
            ++files;
            const fs::path written = out / golden.path().filename();
            EXPECT_EQ(comparable(readFile(written)), comparable(readFile(golden.path()))) << written.string();
        }
        EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(out), fs::directory_iterator())), files);
    }
}

// Settings-file mode: the options and type libraries of one file.
TEST_F(WrapgenCli, SettingsFileMode) {
    const fs::path out = kWork / "fromsettings";
    fs::create_directories(out);
    const fs::path settings = file("settings.xml",
        "<wrapgen_settings><options><option name=\"clashPrefix\" value=\"s_\"/></options><tlblist>"
        "<typelib name=\"" + kFixture + "\"><outputpath>" + out.string() + "</outputpath>"
        "<javapackage>com.s</javapackage></typelib></tlblist></wrapgen_settings>");
    const zqtest::ProcessOutcome outcome = zqtest::runProcess(kProgram, inQuotes(settings));
    EXPECT_EQ(outcome.code, 0u);
    EXPECT_EQ(outcome.output, "");
    const std::string shape = readFile(out / "IShape.java");
    EXPECT_NE(shape.find("package com.s;"), std::string::npos);
    EXPECT_NE(shape.find("ClashPrefix = s_"), std::string::npos);
}

}  // namespace
