// The operations: which steps run, in which order, and the exit code, over a recording host.
#include <gtest/gtest.h>

#include "commands.h"
#include "operations.h"
#include "recording_host.h"

namespace zq::webconfig {
namespace {

using testing::RecordingHost;
using Events = std::vector<std::string>;

// Feeds argument lists to runOperation over a RecordingHost, which starts nothing, and compares
// the exit code and the recorded events with what is expected. The expected events mostly come
// from the command builders themselves, so the table checks which steps are chosen, their order
// and where they stop; a change in a builder's wording moves both sides and goes unnoticed here.
// Only the two listing rows and the clean-up events spell out their text. The tests after the
// table cover what a row cannot express: a missing environment variable, a refused value, a failed
// clean-up and the wording of a report.
const ToolPaths kTools = ToolPaths::under("C:\\Windows");
// The expected commands and the argument list from argv() both use this constant and kPre, so a
// row matches only if the operation passes the values on unchanged.
constexpr const char* kLib = "C:\\zq\\isapi.dll";
constexpr const char* kPre = "bitness64";

// The two prefixes must stay the same, letter for letter, as those RecordingHost::run writes,
// because events are compared as whole strings.
Events texts(const std::vector<Command>& commands) {
    Events e;
    for (const Command& c : commands) e.push_back((c.reader == Reader::Appcmd ? "appcmd " : "shell ") + c.text);
    return e;
}
// Lets a builder that returns a single Command be used in the helpers below just like one that
// returns several.
Events texts(const Command& c) { return texts(std::vector<Command>{c}); }
// std::vector has no operator+, so this one lets a row read as a sum of steps in running order.
// The left side is taken by value and extended, which leaves the operands as they were.
Events operator+(Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The steps, as the events they leave.
Events filter(const char* site, Change c) { return texts(configureIsapiFilter(kLib, site, c, kPre)); }
// The two extensions are what the argument ",.zqm,,.zqc," from argv() has to come to: the empty
// pieces between and around the commas give no handler.
Events handlers(const char* site, Change c) { return texts(configureSiteHandlers(kLib, site, {".zqm", ".zqc"}, c)); }
Events mime(const char* site) { return texts(addMimeTypes(site)); }
Events policy(const char* site) { return texts(setHandlerAccessPolicy(site)); }
// The order matters: rows take element [0] as the jakarta command, the one that must run before
// zq_scripts.
Events vdirs(const char* site) {
    return texts(addVirtualDirectory(kTools, site, "jakarta", "C:\\zq\\bin")) +
           texts(addVirtualDirectory(kTools, site, "zq_scripts", "C:\\zq\\scripts"));
}
// With "zq_scripts" failing, both deletions are still expected, since jakarta goes first; the
// document and CGI steps after them are not.
Events noVdirs(const char* site) {
    return texts(deleteVirtualDirectory(kTools, site, "jakarta")) + texts(deleteVirtualDirectory(kTools, site, "zq_scripts"));
}
Events document(const char* site, Change c) { return texts(configureDefaultDocument(site, c)); }
Events cgi(const char* site, Change c) { return texts(configureCgiRestriction(site, kLib, c)); }
// Takes no site, as these handlers belong to the server level. The rows accept only the exact word
// "All" for it: "all" and "Site A" start nothing and end with -1.
Events allApps(Change c) { return texts(configureAllAppsHandlers(kTools, kLib, {".zqm", ".zqc"}, c)); }
// Written by hand because the clean-up is a call on the host and not a Command; the text must
// match what RecordingHost::clearRemoveElements records.
Events clean(const char* site) { return {std::string("clean ") + site}; }

// Positions count from 0 here: 0 operation, 1 site, 2 extensions, 3 and 4 the two directories, 5
// the site list, 6 the library, 7 kPre. The clean-up switch becomes element 8 only when given, so
// a null leaves the argument out instead of passing an empty one.
std::vector<std::string> argv(const char* op, const char* site, const char* cleanupSwitch = nullptr,
                              const char* siteList = "Site B") {
    std::vector<std::string> a{op, site, ",.zqm,,.zqc,", "C:\\zq\\bin", "C:\\zq\\scripts", siteList, kLib, kPre};
    if (cleanupSwitch) a.push_back(cleanupSwitch);
    return a;
}

struct Row {
    const char* what;
    std::vector<std::string> arguments;
    // A plain substring of the command text, so one word can fail several commands: "Handler"
    // fails the handlers of both "All" and "Default Web Site".
    std::string failWhen;  // empty: nothing fails
    int exitCode;
    // A failing command is itself listed, because the host records it before answering. With
    // "zqmHandler" failing for one site, the list ends with handlers(...)[0].
    Events expected;
};

// Built on the first call, so the builders do not run during static initialisation. One site gets
// its filter before its handlers; the server level gets the handlers of "All" and "Default Web
// Site" first. For "all" in small letters, handlers, filter and MIME types are expected under
// "All", while policy, directories, document and CGI keep the word as typed. The site list
// "all,Default Web Site,Site B,,DEFAULT WEB SITE" leaves only "Site B" to clean, since the server
// level and the default site are skipped in any capitals.
const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"configure one site", argv("-configure", "Site A"), "", 0,
         clean("Site A") + filter("Site A", Change::Add) + handlers("Site A", Change::Add) + mime("Site A") +
             policy("Site A") + vdirs("Site A") + document("Site A", Change::Add) + cgi("Site A", Change::Add)},
        {"configure one site, clean-up switched off in capitals", argv("-configure", "Site A", "FALSE"), "", 0,
         filter("Site A", Change::Add) + handlers("Site A", Change::Add) + mime("Site A") + policy("Site A") +
             vdirs("Site A") + document("Site A", Change::Add) + cgi("Site A", Change::Add)},
        {"configure one site, any other switch cleans", argv("-configure", "Site A", "no"), "", 0,
         clean("Site A") + filter("Site A", Change::Add) + handlers("Site A", Change::Add) + mime("Site A") +
             policy("Site A") + vdirs("Site A") + document("Site A", Change::Add) + cgi("Site A", Change::Add)},
        {"configure the server level cleans only the other listed sites",
         argv("-configure", "All", nullptr, "all,Default Web Site,Site B,,DEFAULT WEB SITE"), "", 0,
         clean("Site B") + handlers("All", Change::Add) + handlers("Default Web Site", Change::Add) +
             filter("All", Change::Add) + mime("All") + policy("All") + vdirs("All") + document("All", Change::Add) +
             cgi("All", Change::Add)},
        {"configure for lower-case all: the default document names \"all\"", argv("-configure", "all", nullptr, ""), "", 0,
         handlers("All", Change::Add) + handlers("Default Web Site", Change::Add) + filter("All", Change::Add) +
             mime("All") + policy("all") + vdirs("all") + document("all", Change::Add) + cgi("all", Change::Add)},
        {"configure stops when the filter fails", argv("-configure", "Site A"), "isapiFilters /+", -1,
         clean("Site A") + filter("Site A", Change::Add)},
        {"configure stops at the first failing handler", argv("-configure", "Site A"), "zqmHandler", -1,
         clean("Site A") + filter("Site A", Change::Add) + Events{handlers("Site A", Change::Add)[0]}},
        {"configure stops when a MIME type fails", argv("-configure", "Site A"), ".flv", -1,
         clean("Site A") + filter("Site A", Change::Add) + handlers("Site A", Change::Add) + mime("Site A")},
        {"configure goes on past policy, directories and document", argv("-configure", "Site A"), "/+files", 0,
         clean("Site A") + filter("Site A", Change::Add) + handlers("Site A", Change::Add) + mime("Site A") +
             policy("Site A") + vdirs("Site A") + document("Site A", Change::Add) + cgi("Site A", Change::Add)},
        {"configure fails with the CGI restriction", argv("-configure", "Site A"), "isapiCgiRestriction", -1,
         clean("Site A") + filter("Site A", Change::Add) + handlers("Site A", Change::Add) + mime("Site A") +
             policy("Site A") + vdirs("Site A") + document("Site A", Change::Add) + cgi("Site A", Change::Add)},
        {"server-level handler failures do not count", argv("-configure", "All", nullptr, ""), "Handler", 0,
         Events{handlers("All", Change::Add)[0], handlers("Default Web Site", Change::Add)[0]} + filter("All", Change::Add) +
             mime("All") + policy("All") + vdirs("All") + document("All", Change::Add) + cgi("All", Change::Add)},
        {"remove one site", argv("-remove", "Site A"), "", 0,
         filter("Site A", Change::Remove) + handlers("Site A", Change::Remove) + noVdirs("Site A") +
             document("Site A", Change::Remove) + cgi("Site A", Change::Remove)},
        {"remove the server level", argv("-remove", "ALL"), "", 0,
         handlers("All", Change::Remove) + handlers("Default Web Site", Change::Remove) + filter("All", Change::Remove) +
             noVdirs("ALL") + document("ALL", Change::Remove) + cgi("ALL", Change::Remove)},
        {"remove stops when a directory fails", argv("-remove", "Site A"), "zq_scripts", -1,
         filter("Site A", Change::Remove) + handlers("Site A", Change::Remove) + noVdirs("Site A")},
        {"list", {"-list"}, "", 0, {"file C:\\Temp\\IISSites < C:\\Windows\\System32\\inetsrv\\appcmd.exe list SITE"}},
        {"createvirtualandhandler", argv("-createvirtualandhandler", "Site A"), "", 0,
         filter("Site A", Change::Add) + vdirs("Site A") + document("Site A", Change::Add)},
        {"createvirtualandhandler without the filter", argv("-createvirtualandhandler", "Site A"), "unlock", -1,
         Events{filter("Site A", Change::Add)[0]}},
        {"createVirtualDirectory", argv("-createVirtualDirectory", "Site A"), "", 0, vdirs("Site A")},
        {"createVirtualDirectory stops after the first failure", argv("-createVirtualDirectory", "All"), "jakarta", -1,
         Events{vdirs("All")[0]}},
        {"createVirtualDirectory fails with the second", argv("-createVirtualDirectory", "Site A"), "zq_scripts", -1,
         vdirs("Site A")},
        {"removeVirtualDirectory", argv("-removeVirtualDirectory", "Site A"), "", 0, noVdirs("Site A")},
        {"addHandlers for the server level", argv("-addHandlers", "All"), "", 0, allApps(Change::Add)},
        {"addHandlers without a site", {"-addHandlers"}, "", -1, {}},
        {"addHandlers for one site starts nothing", argv("-addHandlers", "Site A"), "", -1, {}},
        {"addHandlers for lower-case all starts nothing", argv("-addHandlers", "all"), "", -1, {}},
        {"removeHandlers stops the loop but ends with 0", argv("-removeHandlers", "All"), "zqmHandler", 0,
         Events{allApps(Change::Remove)[0]}},
        {"removefilter", argv("-removefilter", "Site A"), "", 0, filter("Site A", Change::Remove)},
        {"removefilter fails with the unlock", argv("-removefilter", "Site A"), "unlock", -1,
         Events{filter("Site A", Change::Remove)[0]}},
        {"isConfigured", {"-isConfigured", "Site A"}, "", 0,
         {"file C:\\Temp\\ISSite < C:\\Windows\\System32\\inetsrv\\appcmd.exe list config \"Site A\" "
          "/section:system.webServer/isapiFilters"}},
        {"isConfigured without a site", {"-isConfigured"}, "", 0, {}},
        {"clearRemoveElement", {"-clearRemoveElement", "Site A"}, "", 0, clean("Site A")},
        {"clearRemoveElement never cleans the server level", {"-clearRemoveElement", "aLl"}, "", 0, {}},
        {"configureApplication", argv("-configureApplication", "Site A"), "", 0,
         texts(createApplication(kTools, "C:\\zq\\bin", "Site A"))},
        {"configureApplication ignores its result", argv("-configureApplication", "All"), "zqws", 0,
         texts(createApplication(kTools, "C:\\zq\\bin", "All"))},
        {"removeApplication", argv("-removeApplication", "Site A"), "", 0, texts(removeApplication(kTools, "Site A"))},
        {"unknown word", argv("-unconfigure", "Site A"), "", 0, {}},
        {"known word in other capitals", argv("-Configure", "Site A"), "", 0, {}},
        {"no arguments at all", {}, "", 0, {}},
        {"configure without its arguments runs nothing", {"-configure", "Site A", ".zqm"}, "", -1, {}},
        {"remove without the library runs nothing", {"-remove", "Site A", ".zqm"}, "", -1, {}},
    };
    return table;
}

TEST(Operations, StepsAndExitCodes) {
    for (const Row& row : rows()) {
        // All rows share the same two checks, so a failure can be told apart only by this name.
        SCOPED_TRACE(row.what);
        // A new host for each row, since events pile up in it.
        RecordingHost host;
        // An empty text is found in every command, so copying it would fail them all; the host's
        // own default is left in place instead.
        if (!row.failWhen.empty()) host.failWhen = row.failWhen;
        EXPECT_EQ(runOperation(row.arguments, host), row.exitCode);
        EXPECT_EQ(host.events, row.expected);
    }
}

TEST(Operations, ListingsNeedTemp) {
    for (const char* op : {"-list", "-isConfigured"}) {
        RecordingHost host;
        host.env.erase("TEMP");
        // The site is passed because -isConfigured without one also ends with 0 and no events,
        // which would hide whether TEMP made the difference.
        EXPECT_EQ(runOperation({op, "Site A"}, host), 0);
        EXPECT_TRUE(host.events.empty()) << op;
    }
}

TEST(Operations, WithoutSystemRootNothingStartsAndItIsSaid) {
    RecordingHost host;
    host.env.erase("SystemRoot");
    // The argument list is complete, so the -1 cannot come from a missing argument.
    EXPECT_EQ(runOperation(argv("-removefilter", "Site A"), host), -1);
    EXPECT_TRUE(host.events.empty());
    // Stops the test here if there is no report, as reports[0] below would then be out of range.
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_NE(host.reports[0].find("SystemRoot"), std::string::npos);
}

TEST(Operations, ARefusedValueRunsNothingOfItsStepAndIsReported) {
    RecordingHost host;
    // The second directory's path cannot be given to cmd.exe: neither directory is made.
    std::vector<std::string> a = argv("-createVirtualDirectory", "All");
    a[4] = "C:\\%TEMP%\\scripts";
    EXPECT_EQ(runOperation(a, host), -1);
    // Empty although the first directory's path is acceptable: both commands have to be built
    // before either is run.
    EXPECT_TRUE(host.events.empty());
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_NE(host.reports[0].find("C:\\%TEMP%\\scripts"), std::string::npos);
}

TEST(Operations, AFailedCleanUpFailsClearRemoveElementButNotConfigure) {
    RecordingHost host;
    // The clean-up is still recorded, but its call now returns false; the other commands go on
    // succeeding.
    host.cleanupFails = true;
    EXPECT_EQ(runOperation({"-clearRemoveElement", "Site A"}, host), -1);
    EXPECT_EQ(runOperation(argv("-configure", "Site A"), host), 0);
}

TEST(Operations, MissingArgumentIsNamed) {
    RecordingHost host;
    EXPECT_EQ(runOperation({"-removefilter", "Site A"}, host), -1);
    ASSERT_EQ(host.reports.size(), 1u);
    // The message counts from 1 with the operation as the first argument, so the library at index
    // 6 is argument 7.
    EXPECT_EQ(host.reports[0], "webconfigtool: -removefilter needs the ISAPI library (argument 7)");
}

}  // namespace
}  // namespace zq::webconfig
