// webconfigtool under Wine, end to end: our fake appcmd.exe records what it is given, Wine's
// own cmd.exe runs the pipelines. Wine sets SystemRoot and SystemDrive of every process itself,
// so the fake goes where IIS keeps the real one (C:\windows\system32\inetsrv) for the time of
// a case, and so does applicationHost.config.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "command_text.h"
#include "file_text.h"
#include "operations.h"
#include "recording_host.h"
#include "zq/ascii.h"
#include "zq/module.h"

namespace zq::webconfig {
namespace {

namespace fs = std::filesystem;
using testing::slurp;

// An unset variable reads as empty text, because a std::string must not be built from a null
// pointer.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// One start of the fake appcmd.exe, rebuilt from its log: the command line as a whole, the
// arguments it was split into, and what came in on standard input.
struct Record {
    std::string line;
    std::vector<std::string> args;
    std::string input;
};

// Splits the log at line breaks and sorts each line by its first word. A "call" line opens a
// record and the lines after it fill that record, so a log must begin with "call": back() on an
// empty vector is undefined.
std::vector<Record> readLog(const fs::path& log) {
    std::vector<Record> records;
    std::istringstream in(slurp(log));
    std::string line;
    while (std::getline(in, line)) {
        if (line == "call") records.emplace_back();
        else if (line.starts_with("line ")) records.back().line = line.substr(5);
        else if (line.starts_with("arg ")) records.back().args.push_back(line.substr(4));
        else if (line.starts_with("stdin ")) records.back().input = line.substr(6);
    }
    return records;
}

// Strips spaces only, not tabs. On text of nothing but spaces the first erase empties it, and the
// second then works out npos + 1, which is 0, and erases nothing.
std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The line breaks are written as a backslash and an n, two characters each, because the log keeps
// a whole answer on one line and readLog would cut it at a real line break.
const std::string kCannedApps =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\n<appcmd>\\n    <APP APP.NAME=\"Default Web Site/\" path=\"/\" "
    "SITE.NAME=\"Default Web Site\" />\\n    <APP APP.NAME=\"Site A/\" path=\"/\" SITE.NAME=\"Site A\" />\\n</appcmd>\\n";

// What one run of the tool left behind. The errors text holds standard output as well, since run()
// sends both streams to one file.
struct ToolRun {
    int exitCode;
    std::string errors;
    std::vector<Record> records;
};

// SetUp and TearDown delete the whole inetsrv folder under SystemRoot, which all cases share. The
// cases therefore cannot run side by side, and the Windows folder they run in must be one that can
// lose its inetsrv.
class EndToEnd : public ::testing::Test {
protected:
    // Both folder trees are wiped first, so files left by a broken-off run cannot count. Creating
    // configFolder() also creates inetsrv as its parent, which the copy of the fake needs to be
    // there.
    void SetUp() override {
        root_ = fs::current_path() / "e2e" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root_);
        fs::create_directories(temp());
        fs::remove_all(inetsrv());
        fs::create_directories(configFolder());
        fs::copy_file(ZQ_FAKE_APPCMD, appcmd());
        env_["TEMP"] = temp().string();
        env_["ZQ_FAKE_APPCMD_LOG"] = (root_ / "log.txt").string();
    }
    // A case may end with the configuration file still read-only, and Windows will not delete such
    // a file, so write permission comes back first. The error_code forms keep a missing file from
    // throwing here.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(config(), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(inetsrv(), ignored);
    }

    static fs::path inetsrv() { return fs::path(env("SystemRoot")) / "System32" / "inetsrv"; }
    static fs::path appcmd() { return inetsrv() / "appcmd.exe"; }
    static fs::path configFolder() { return inetsrv() / "config"; }
    static fs::path config() { return configFolder() / "applicationHost.config"; }
    fs::path temp() const { return root_ / "temp"; }

    // Overwriting is needed because the table tests install a fixture again for each row, over
    // what the row before left.
    static void installConfig(const char* fixture) {
        fs::copy_file(fs::path(ZQ_WEBCONFIG_FIXTURES) / fixture, config(), fs::copy_options::overwrite_existing);
    }

    // Sorted, because a directory iterator promises no order and the callers compare with fixed
    // lists.
    std::vector<std::string> filesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Starts the tool once with the case's environment, waits for it and collects its exit code,
    // output and log. The old log goes first, so the records belong to this run alone.
    ToolRun run(const std::vector<std::string>& args) {
        fs::remove(root_ / "log.txt");
        // CreateProcessA takes a single string, so the arguments are joined with CommandText, and
        // the tool has to split them back into the same values.
        CommandText line(Reader::Appcmd);
        line.program(ZQ_WEBCONFIGTOOL);
        for (const std::string& a : args) line.text(" ").value(a);
        std::string commandLine = line.str();

        // TRUE makes the handles opened with this inheritable. Together with the TRUE passed to
        // CreateProcessA it lets the tool use them as its standard streams.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const fs::path errorsFile = root_ / "stderr.txt";
        // Reading from NUL ends at once, so a child that reads its input does not wait for a
        // keyboard.
        UniqueHandle in(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
        UniqueHandle err(CreateFileA(errorsFile.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                     CREATE_ALWAYS, 0, nullptr));
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.get();
        startup.hStdOutput = err.get();
        startup.hStdError = err.get();
        std::string block = environmentBlock();
        PROCESS_INFORMATION started{};
        ToolRun result{};
        // With no program name given, Windows takes the program from the first word of the command
        // line. Flags of 0 mean that the environment block is read as ANSI text, which is what
        // environmentBlock() builds.
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, block.data(), nullptr, &startup,
                            &started)) {
            ADD_FAILURE() << "cannot start " << commandLine;
            return result;
        }
        UniqueHandle process(started.hProcess);
        UniqueHandle thread(started.hThread);
        // There is no time limit: a tool that hangs makes the test hang too.
        WaitForSingleObject(process.get(), INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        err.reset();
        // Exit codes are unsigned in Windows, so the tool's -1 arrives as 4294967295, and the cast
        // turns it back into -1.
        result.exitCode = static_cast<int>(code);
        result.errors = slurp(errorsFile);
        result.records = readLog(root_ / "log.txt");
        return result;
    }

    // The environment of this process with the case's own values.
    std::string environmentBlock() const {
        // Windows ignores case in variable names. With this order a TEMP from env_ replaces an
        // inherited Temp instead of standing beside it, and the block comes out sorted by name.
        std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> vars(
            [](const std::string& a, const std::string& b) {
                return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                    [](char x, char y) { return asciiLower(x) < asciiLower(y); });
            });
        char* strings = GetEnvironmentStringsA();
        // The strings lie one after another, each with its own NUL, and an empty one ends the
        // list.
        for (const char* p = strings; *p; p += std::strlen(p) + 1) {
            std::string entry = p;
            // The search starts at 1 because Windows keeps entries whose name begins with an
            // equals sign. "=C:=C:\zq" splits at index 3 into the name "=C:" and the value
            // "C:\zq".
            size_t eq = entry.find('=', 1);
            if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsA(strings);
        for (const auto& [k, v] : env_) vars[k] = v;
        std::string block;
        // The NUL must be added as a char. As a string literal it would count as empty and the
        // entries would run together.
        for (const auto& [k, v] : vars) block += k + "=" + v + '\0';
        // One more NUL after the last entry marks the end of the block.
        block += '\0';
        return block;
    }

    // The records match the commands the operation runs over a recording host in this
    // environment, and the exit codes agree.
    void expectSameAsRecorded(const std::vector<std::string>& args, const ToolRun& actual, const std::string& failWhen) {
        // The same operation runs a second time, inside this process, to produce the list of
        // expected commands. It gets the same SystemRoot and TEMP as the tool, or the paths in the
        // commands would differ.
        testing::RecordingHost host;
        host.env = {{"SystemRoot", env("SystemRoot")}, {"TEMP", env_.at("TEMP")}};
        if (!failWhen.empty()) host.failWhen = failWhen;
        EXPECT_EQ(actual.exitCode, runOperation(args, host));
        const std::string quotedAppcmd = "\"" + appcmd().string() + "\" ";
        size_t r = 0;
        for (const std::string& event : host.events) {
            SCOPED_TRACE(event);
            // Cleaning the configuration starts no process, so it has no record to match.
            if (event.starts_with("clean ")) continue;
            // Guards the indexing below. A failed ASSERT leaves only this function, and the
            // calling test goes on.
            ASSERT_LT(r, actual.records.size());
            if (event.starts_with("appcmd ")) {
                // Case is ignored because the same path may be spelt System32 or system32.
                EXPECT_TRUE(zq::equalsNoCase(actual.records[r].line, quotedAppcmd + event.substr(7)))
                    << actual.records[r].line;
                ++r;
            } else if (event.starts_with("file ")) {
                // The command follows the " < " in the event, and that mark is three characters
                // long.
                EXPECT_EQ(actual.records[r].line, event.substr(event.find(" < ") + 3));
                ++r;
            } else {  // "shell /C left | right": both sides ran, the right one reading the left one's answer
                const std::string text = event.substr(9);
                // The search is for " /xml | " and not for a bare bar, which an argument may
                // contain. Adding 5 puts the index just behind "/xml", so the left side ends there
                // and the right side begins two characters on, behind the bar.
                const size_t bar = text.find(" /xml | ") + 5;
                ASSERT_LT(r + 1, actual.records.size());
                EXPECT_EQ(trimmed(actual.records[r].line), trimmed(text.substr(0, bar)));
                EXPECT_EQ(trimmed(actual.records[r + 1].line), trimmed(text.substr(bar + 2)));
                // The right side must have received the XML the left side printed, which shows
                // that the pipe was really joined.
                EXPECT_NE(actual.records[r + 1].input.find("<appcmd>"), std::string::npos);
                r += 2;
                // Nothing is expected after the failing pipeline, so later events are not
                // compared. The count below still catches a start that came after it.
                if (!failWhen.empty() && text.find(failWhen) != std::string::npos) break;
            }
        }
        // Any record left over is a process the operation should not have started.
        EXPECT_EQ(r, actual.records.size());
    }

    fs::path root_;
    // Values laid over the inherited environment in run(). Each test gets a new fixture object, so
    // a change lasts for the later runs of the same case only.
    std::map<std::string, std::string> env_;
};

// The exit code is written out here on its own, so a mistake shared by the tool and the recorded
// run still shows.
struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string failWhen;
    int exitCode;
};

// The tests replace single values by position: 2 is the extension list, 3 and 4 the two folders, 6
// the DLL. An element pushed behind these eight becomes the optional ninth.
std::vector<std::string> argv(const char* op, const char* site) {
    return {op, site, ",.zqm,,.zqc,", "C:\\zq\\bin", "C:\\zq\\scripts", "Site A,Default Web Site", "C:\\zq\\isapi.dll", "bitness64"};
}

TEST_F(EndToEnd, EveryOperationRunsItsCommandsAndEndsWithItsCode) {
    const Row rows[] = {
        {"configure one site", argv("-configure", "Site A"), "", 0},
        {"configure the server level", argv("-configure", "All"), "", 0},
        {"configure with a failing CGI restriction", argv("-configure", "Site A"), "isapiCgiRestriction", -1},
        {"remove one site", argv("-remove", "Site A"), "", 0},
        {"remove the server level", argv("-remove", "All"), "", 0},
        {"list", {"-list"}, "", 0},
        {"createvirtualandhandler", argv("-createvirtualandhandler", "Site A"), "", 0},
        {"createVirtualDirectory for every application", argv("-createVirtualDirectory", "All"), "", 0},
        {"removeVirtualDirectory for every application", argv("-removeVirtualDirectory", "all"), "", 0},
        {"removeVirtualDirectory with a failing pipeline", argv("-removeVirtualDirectory", "All"), "delete vdir", -1},
        {"addHandlers", argv("-addHandlers", "All"), "", 0},
        {"addHandlers stops at a failing pipeline, ends with 0", argv("-addHandlers", "All"), "zqmHandler", 0},
        {"removeHandlers without a site", {"-removeHandlers"}, "", -1},
        {"removeHandlers for one site starts nothing", argv("-removeHandlers", "Site A"), "", -1},
        {"removefilter", argv("-removefilter", "Site A"), "", 0},
        {"removefilter when appcmd fails", argv("-removefilter", "Site A"), "unlock", -1},
        {"isConfigured", {"-isConfigured", "Site A"}, "", 0},
        {"clearRemoveElement", {"-clearRemoveElement", "Site A"}, "", 0},
        {"configureApplication for every application", argv("-configureApplication", "All"), "", 0},
        {"removeApplication", argv("-removeApplication", "Site A"), "", 0},
        {"unknown word", argv("-Remove", "Site A"), "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        installConfig("nothing_matches.config");
        // Set for every row, even to empty text, so that the failing word of an earlier row does
        // not carry over.
        env_["ZQ_FAKE_APPCMD_FAIL"] = row.failWhen;
        ToolRun actual = run(row.args);
        EXPECT_EQ(actual.exitCode, row.exitCode) << actual.errors;
        expectSameAsRecorded(row.args, actual, row.failWhen);
        // 183 is the status the fake ends with when told to fail, and the tool has to pass it on
        // in its message even where its own exit code is 0.
        if (!row.failWhen.empty()) {
            EXPECT_NE(actual.errors.find("ended with status 183"), std::string::npos) << actual.errors;
        }
        EXPECT_EQ(filesIn(configFolder()), std::vector<std::string>{"applicationHost.config"});
        // The temp folder is not emptied between rows, so this also catches a stray file from any
        // earlier row.
        for (const std::string& f : filesIn(temp())) EXPECT_TRUE(f == "IISSites" || f == "ISSite") << f;
    }
    // Both files are still there from the "-list" and "-isConfigured" rows, since no later row
    // removes them.
    EXPECT_EQ(slurp(temp() / "IISSites"), "SITE \"Default Web Site\" (id:1,bindings:http/*:80:,state:Started)\r\n");
    EXPECT_NE(slurp(temp() / "ISSite").find("<filter name=\"tomcat\""), std::string::npos);
}

TEST_F(EndToEnd, ConfigureCleansTheSiteFirst) {
    installConfig("sites.config");
    std::vector<std::string> args = argv("-configure", "Site A");
    ToolRun actual = run(args);
    EXPECT_EQ(actual.exitCode, 0) << actual.errors;
    EXPECT_EQ(slurp(config()), slurp(fs::path(ZQ_WEBCONFIG_FIXTURES) / "sites.expected"));
    expectSameAsRecorded(args, actual, "");
    EXPECT_EQ(filesIn(configFolder()), std::vector<std::string>{"applicationHost.config"});

    // Switched off, and for the server level's listed sites.
    installConfig("sites.config");
    // The ninth argument switches the cleaning off, so the file must keep every byte.
    args.push_back("false");
    EXPECT_EQ(run(args).exitCode, 0);
    EXPECT_EQ(slurp(config()), slurp(fs::path(ZQ_WEBCONFIG_FIXTURES) / "sites.config"));
    // The run before left the file as installed, so it can serve again without a new copy.
    EXPECT_EQ(run(argv("-configure", "All")).exitCode, 0);
    EXPECT_EQ(slurp(config()), slurp(fs::path(ZQ_WEBCONFIG_FIXTURES) / "sites.expected"));
}

// Hostile values reach appcmd as exactly one argument each and start nothing else.
TEST_F(EndToEnd, HostileValuesStayArguments) {
    std::vector<std::string> args = argv("-createVirtualDirectory", "Site \"A\" & B");
    // The closing backslash matters: in front of a closing quote it would escape that quote, and
    // the next argument would be drawn into this one.
    args[3] = "C:\\R&D \"x\" %PATH%\\";
    args[4] = "C:\\a | b\\";
    ToolRun direct = run(args);
    EXPECT_EQ(direct.exitCode, 0) << direct.errors;
    ASSERT_EQ(direct.records.size(), 2u);
    EXPECT_EQ(direct.records[0].args, (std::vector<std::string>{"add", "vdir", "/app.name:Site \"A\" & B/", "/path:/jakarta",
                                                                "/physicalPath:C:\\R&D \"x\" %PATH%\\"}));
    EXPECT_EQ(direct.records[1].args.back(), "/physicalPath:C:\\a | b\\");

    args = argv("-addHandlers", "All");
    // A single extension makes a single pipeline, so exactly two records are expected, one for
    // each side.
    args[2] = ".zqm";
    args[6] = "C:\\R&D | x^y (1)\\isapi.dll";
    ToolRun piped = run(args);
    EXPECT_EQ(piped.exitCode, 0) << piped.errors;
    ASSERT_EQ(piped.records.size(), 2u);
    // The bar, ampersand and caret are operators to cmd.exe. They must come through the pipeline
    // unchanged and within one argument.
    EXPECT_EQ(piped.records[1].args[3],
              "/+[name='zqmHandler',path='*.zqm',verb='*',modules='IsapiModule',scriptProcessor='C:\\R&D | x^y (1)\\isapi.dll',"
              "resourceType='Either',responseBufferLimit='0']");
    EXPECT_EQ(piped.records[1].input, kCannedApps);

    // What cmd.exe would expand is refused: nothing starts.
    args = argv("-createVirtualDirectory", "All");
    // cmd.exe replaces %PATH% even between quotes, so quoting cannot protect it. The direct run
    // above accepts the same text because no cmd.exe reads it there.
    args[3] = "C:\\%PATH%";
    ToolRun refused = run(args);
    EXPECT_EQ(refused.exitCode, -1);
    EXPECT_TRUE(refused.records.empty());
    EXPECT_NE(refused.errors.find("C:\\%PATH%"), std::string::npos) << refused.errors;
}

// The two ways of starting appcmd fail differently. A direct start fails in the tool itself, while
// in a pipeline cmd.exe does start and hands back a status.
TEST_F(EndToEnd, MissingAppcmd) {
    fs::remove(appcmd());
    ToolRun filter = run(argv("-removefilter", "Site A"));
    EXPECT_EQ(filter.exitCode, -1);
    EXPECT_NE(filter.errors.find("cannot start"), std::string::npos) << filter.errors;
    // The pipeline's cmd.exe starts and reports that appcmd is not there; the operation ends with 0.
    ToolRun handlers = run(argv("-addHandlers", "All"));
    EXPECT_EQ(handlers.exitCode, 0);
    EXPECT_NE(handlers.errors.find("ended with status"), std::string::npos) << handlers.errors;
    // The listing is empty, as when appcmd cannot be started, and no other file is left.
    ToolRun list = run({"-list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(filesIn(temp()), std::vector<std::string>{"IISSites"});
    EXPECT_EQ(slurp(temp() / "IISSites"), "");
}

TEST_F(EndToEnd, TempThatCannotBeWritten) {
    // Only the tool sees this path. The folder made by SetUp stays, which lets the last check show
    // that nothing was written there instead.
    env_["TEMP"] = (root_ / "no-such-folder").string();
    for (const char* op : {"-list", "-isConfigured"}) {
        ToolRun r = run({op, "Site A"});
        EXPECT_EQ(r.exitCode, 0) << op;
        // The output file is opened before appcmd is started, so a failure there means no start at
        // all.
        EXPECT_TRUE(r.records.empty()) << op;
        EXPECT_NE(r.errors.find("cannot create a file in"), std::string::npos) << r.errors;
    }
    EXPECT_FALSE(fs::exists(root_ / "no-such-folder"));
    EXPECT_TRUE(filesIn(temp()).empty());
}

// Each row must leave the file with the same bytes and the same time, and with no second file
// beside it, whether the run failed or had nothing to do.
TEST_F(EndToEnd, ConfigurationFileFailuresLeaveItWhole) {
    struct Case {
        const char* what;
        const char* fixture;
        bool readOnly;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {"malformed", "malformed.config", false, -1, "does not parse (invalid closing tag name at line 6)"},
        {"read-only target", "sites.config", true, -1, "left unchanged: cannot replace"},
        {"nothing to drop", "nothing_matches.config", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installConfig(c.fixture);
        // Set a day back, so that even a rewrite with identical bytes would change the time.
        const auto before = fs::last_write_time(config()) - std::chrono::hours(24);
        fs::last_write_time(config(), before);
        // Comes after the time is set, because a read-only file would refuse that change.
        if (c.readOnly) SetFileAttributesA(config().string().c_str(), FILE_ATTRIBUTE_READONLY);
        ToolRun r = run({"-clearRemoveElement", "Site A"});
        // Lifted before the checks, so that the next row can copy its fixture over the file.
        SetFileAttributesA(config().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Empty text is found in any output, so the row without an error text puts no demand on
        // the messages.
        EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
        EXPECT_EQ(slurp(config()), slurp(fs::path(ZQ_WEBCONFIG_FIXTURES) / c.fixture));
        EXPECT_EQ(fs::last_write_time(config()), before);
        EXPECT_EQ(filesIn(configFolder()), std::vector<std::string>{"applicationHost.config"});
        // This operation works on the file alone and never calls appcmd.
        EXPECT_TRUE(r.records.empty());
    }
}

}  // namespace
}  // namespace zq::webconfig
