// The command texts each step runs, built without running anything.
#include <gtest/gtest.h>

#include <functional>

#include "commands.h"

namespace zq::webconfig {
namespace {

// A root without blanks, so appcmd's path stands unquoted in the expected pipelines. Rows that
// need an awkward root call under() or a listing function themselves.
const ToolPaths kTools = ToolPaths::under("C:\\Windows");
// Spelled out and not taken from kTools.appcmd, so the pipeline rows also check the path derived
// from the root.
const std::string kAppcmd = "C:\\Windows\\System32\\inetsrv\\appcmd.exe";
// No blanks here either: the ordinary rows show the library without added quotes, and a separate
// row with "C:\Program Files" shows when they appear.
constexpr const char* kLib = "C:\\zq\\isapi_redirect.dll";

// A is for a text given to appcmd as its parameters, which therefore begins with a verb such as
// "set config". S is for a text given to cmd.exe, which begins with "/C" and names appcmd itself,
// on both sides of the pipe.
Command A(std::string text) { return {Reader::Appcmd, std::move(text)}; }
Command S(std::string text) { return {Reader::Shell, std::move(text)}; }
std::vector<std::string> exts(std::initializer_list<const char*> e) { return {e.begin(), e.end()}; }

// One case: a label, the call, and the commands expected in order. The call is stored and not
// made, so filling the table builds nothing and an exception surfaces inside the test, under the
// row's label.
struct Row {
    const char* what;
    std::function<std::vector<Command>()> build;
    std::vector<Command> expected;
};

// Fits a builder that returns one Command to the vector a Row needs, since a Command does not
// convert to a vector by itself. The callable is copied into the result, so passing a temporary
// lambda is fine.
template <typename F>
std::function<std::vector<Command>()> one(F f) {
    return [f] { return std::vector<Command>{f()}; };
}

// Ordinary arguments give the texts byte for byte; the last rows are hostile arguments.
const std::vector<Row>& rows() {
    // The rows also pin which spelling means the server level. For MIME types and the default
    // document only "All" does, and "all" is quoted as a site name. The access policy, the filter,
    // the virtual directories and the applications accept other cases, such as "ALL", "aLL" or
    // "all". At server level the site argument disappears from a "set config" text, while
    // directories and applications change from a direct appcmd call to a pipeline. A change to
    // either rule has to show up here.
    static const std::vector<Row> table{
        {"mime types, one site", [] { return addMimeTypes("Site A"); },
         {A("set config \"Site A\" /section:staticContent /+\"[fileExtension='.plivet',mimeType='application/"
            "vnd.tazul.plivet-application-installer-package+zip']\" "),
          A("set config \"Site A\" /section:staticContent /+\"[fileExtension='.flv',mimeType='video/x-flv']\" ")}},
        {"mime types, server level", [] { return addMimeTypes("All"); },
         {A("set config /section:staticContent /+\"[fileExtension='.plivet',mimeType='application/"
            "vnd.tazul.plivet-application-installer-package+zip']\" "),
          A("set config /section:staticContent /+\"[fileExtension='.flv',mimeType='video/x-flv']\" ")}},
        {"mime types know only the exact keyword", [] { return addMimeTypes("all"); },
         {A("set config \"all\" /section:staticContent /+\"[fileExtension='.plivet',mimeType='application/"
            "vnd.tazul.plivet-application-installer-package+zip']\" "),
          A("set config \"all\" /section:staticContent /+\"[fileExtension='.flv',mimeType='video/x-flv']\" ")}},
        {"default document add", one([] { return configureDefaultDocument("Site A", Change::Add); }),
         {A("set config \"Site A\" /section:system.webServer/defaultDocument /+files.[value='index.zqm'] "
            "/commit:apphost")}},
        {"default document remove, server level", one([] { return configureDefaultDocument("All", Change::Remove); }),
         {A("set config /section:system.webServer/defaultDocument /-files.[value='index.zqm'] /commit:apphost")}},
        {"default document, lower-case keyword is a site", one([] { return configureDefaultDocument("all", Change::Add); }),
         {A("set config \"all\" /section:system.webServer/defaultDocument /+files.[value='index.zqm'] "
            "/commit:apphost")}},
        {"access policy", one([] { return setHandlerAccessPolicy("Site A"); }),
         {A("set config \"Site A\" /section:handlers /accessPolicy:Read,Script,Execute /commit:apphost")}},
        {"access policy, keyword in any case", one([] { return setHandlerAccessPolicy("ALL"); }),
         {A("set config /section:handlers /accessPolicy:Read,Script,Execute /commit:apphost")}},
        {"cgi restriction add", one([] { return configureCgiRestriction("Site A", kLib, Change::Add); }),
         {A("set config -section:isapiCgiRestriction \"/+[path='C:\\zq\\isapi_redirect.dll',description='tomcat_Site "
            "A',allowed='True']\"")}},
        {"cgi restriction remove names the keyword too", one([] { return configureCgiRestriction("All", kLib, Change::Remove); }),
         {A("set config -section:isapiCgiRestriction \"/-[path='C:\\zq\\isapi_redirect.dll',description='tomcat_All',"
            "allowed='True']\"")}},
        {"isapi filter add", [] { return configureIsapiFilter(kLib, "Site A", Change::Add, "bitness64"); },
         {A("unlock config -section:system.webServer/isapiFilters"),
          A("set config \"Site A\" /section:system.webServer/isapiFilters /+[name='tomcat',path='C:\\zq\\isapi_redirect."
            "dll',preCondition='bitness64'] /commit:apphost")}},
        {"isapi filter remove, keyword in any case", [] { return configureIsapiFilter(kLib, "aLL", Change::Remove, ""); },
         {A("unlock config -section:system.webServer/isapiFilters"),
          A("set config /section:system.webServer/isapiFilters /-[name='tomcat',path='C:\\zq\\isapi_redirect.dll',"
            "preCondition=''] /commit:apphost")}},
        {"site handlers", [] { return configureSiteHandlers(kLib, "Site A", exts({".zqm", ".zqc"}), Change::Add); },
         {A("set config \"Site A\" /section:system.webServer/handlers /+\"[name='zqmHandler',path='*.zqm',verb='*',"
            "modules='IsapiModule',responseBufferLimit='0',resourceType='Either',scriptProcessor='C:\\zq\\isapi_"
            "redirect.dll']\" /commit:apphost"),
          A("set config \"Site A\" /section:system.webServer/handlers /+\"[name='zqcHandler',path='*.zqc',verb='*',"
            "modules='IsapiModule',responseBufferLimit='0',resourceType='Either',scriptProcessor='C:\\zq\\isapi_"
            "redirect.dll']\" /commit:apphost")}},
        {"site handlers remove, server level", [] { return configureSiteHandlers(kLib, "All", exts({".zqm"}), Change::Remove); },
         {A("set config /section:system.webServer/handlers /-\"[name='zqmHandler',path='*.zqm',verb='*',modules='"
            "IsapiModule',responseBufferLimit='0',resourceType='Either',scriptProcessor='C:\\zq\\isapi_redirect.dll']\" "
            "/commit:apphost")}},
        {"handlers of every application", [] { return configureAllAppsHandlers(kTools, kLib, exts({".zqm"}), Change::Add); },
         {S("/C " + kAppcmd + " list app /path:\"/\" /xml | " + kAppcmd +
            " set config /section:handlers /+[name='zqmHandler',path='*.zqm',verb='*',modules='IsapiModule',"
            "scriptProcessor='C:\\zq\\isapi_redirect.dll',resourceType='Either',responseBufferLimit='0'] "
            "/commit:apphost")}},
        {"handlers of every application, remove", [] { return configureAllAppsHandlers(kTools, kLib, exts({".zqr"}), Change::Remove); },
         {S("/C " + kAppcmd + " list app /path:\"/\" /xml | " + kAppcmd +
            " set config /section:handlers /-[name='zqrHandler',path='*.zqr',verb='*',modules='IsapiModule',"
            "scriptProcessor='C:\\zq\\isapi_redirect.dll',resourceType='Either',responseBufferLimit='0'] "
            "/commit:apphost")}},
        {"virtual directory add", one([] { return addVirtualDirectory(kTools, "Site A", "jakarta", "C:\\zq\\bin"); }),
         {A("add vdir /app.name:\"Site A\"/ /path:/jakarta /physicalPath:\"C:\\zq\\bin\"")}},
        {"virtual directory add, server level", one([] { return addVirtualDirectory(kTools, "all", "zq_scripts", "C:\\zq\\scripts"); }),
         {S("/C " + kAppcmd + " list app /path:\"/\" /xml | " + kAppcmd +
            " add vdir /in /path:/zq_scripts /physicalpath:C:\\zq\\scripts")}},
        {"virtual directory delete", one([] { return deleteVirtualDirectory(kTools, "Site A", "jakarta"); }),
         {A("delete vdir \"Site A/jakarta\"")}},
        {"virtual directory delete, server level", one([] { return deleteVirtualDirectory(kTools, "All", "jakarta"); }),
         {S("/C " + kAppcmd + " list vdirs /path:\"/jakarta\" /xml | " + kAppcmd + " delete vdir /in")}},
        {"application add", one([] { return createApplication(kTools, "C:\\zq\\bin", "Site A"); }),
         {A("add app /site.name:\"Site A\" /path:/zqws /physicalPath:\"C:\\zq\\bin\"")}},
        {"application add, server level", one([] { return createApplication(kTools, "C:\\zq\\bin", "All"); }),
         {S("/C " + kAppcmd + " list app /path:\"/\" /xml | " + kAppcmd + " add app /in /path:/zqws /physicalpath:C:\\zq\\bin")}},
        {"application delete", one([] { return removeApplication(kTools, "Site A"); }),
         {A("delete app /app.name:\"Site A\"/zqws")}},
        {"application delete, server level", one([] { return removeApplication(kTools, "ALL"); }),
         {S("/C " + kAppcmd + " list app /path:\"/zqws\" /xml | " + kAppcmd + " delete app /in")}},

        // Hostile arguments: each reaches appcmd as one argument holding exactly the value.
        {"site with quotes, ampersand, %PATH% and a trailing backslash",
         one([] { return configureDefaultDocument("a\"b & c %PATH%\\", Change::Add); }),
         {A("set config \"a\\\"b & c %PATH%\\\\\" /section:system.webServer/defaultDocument /+files.[value='index.zqm'] "
            "/commit:apphost")}},
        {"library with blanks where the text has no quotes",
         [] { return configureIsapiFilter("C:\\Program Files\\zq\\isapi.dll", "Site A", Change::Add, "bitness64"); },
         {A("unlock config -section:system.webServer/isapiFilters"),
          A("set config \"Site A\" /section:system.webServer/isapiFilters /+[name='tomcat',path='\"C:\\Program "
            "Files\\zq\\isapi.dll\"',preCondition='bitness64'] /commit:apphost")}},
        {"shell: library with blanks, & and | stays inside quotes",
         [] { return configureAllAppsHandlers(kTools, "C:\\R&D | x\\isapi.dll", exts({".zqm"}), Change::Add); },
         {S("/C " + kAppcmd + " list app /path:\"/\" /xml | " + kAppcmd +
            " set config /section:handlers /+[name='zqmHandler',path='*.zqm',verb='*',modules='IsapiModule',"
            "scriptProcessor='\"C:\\R&D | x\\isapi.dll\"',resourceType='Either',responseBufferLimit='0'] "
            "/commit:apphost")}},
        {"shell: path with blanks, caret and a trailing backslash",
         one([] { return addVirtualDirectory(kTools, "All", "jakarta", "C:\\my ^dir\\"); }),
         {S("/C " + kAppcmd + " list app /path:\"/\" /xml | " + kAppcmd +
            " add vdir /in /path:/jakarta /physicalpath:\"C:\\my ^dir\\\\\"")}},
        {"system folder with blanks, appcmd started directly",
         [] {
             // A listing's command line includes the program, so a system folder with a blank
             // needs quotes around the whole path. It is wrapped as an Appcmd command just to fit
             // the row; the folder "C:\T" affects only the listing's file, which is not compared
             // here.
             return std::vector<Command>{{Reader::Appcmd, listSites("C:\\Win dows", "C:\\T").commandLine}};
         },
         {A("\"C:\\Win dows\\System32\\inetsrv\\appcmd.exe\" list SITE")}},
    };
    return table;
}

// One test walks the whole table, so a new case needs only a new row. Order counts: the filter
// rows, for instance, expect the unlock command before the one that sets the filter.
TEST(CommandTexts, EachStepGivesItsTextsInOrder) {
    for (const Row& row : rows()) {
        // Puts the row's label into each failure message below; the line numbers are the same for
        // all rows.
        SCOPED_TRACE(row.what);
        std::vector<Command> built = row.build();
        // This has to be an assertion that stops, since the loop indexes expected by the length of
        // built. It leaves the test at once, so the rows after a wrong count are not checked in
        // that run.
        ASSERT_EQ(built.size(), row.expected.size());
        for (size_t i = 0; i < built.size(); ++i) {
            // The reader is checked as well as the text because it decides which program gets it.
            // Adding a virtual directory is Appcmd for "Site A" and Shell for "all".
            EXPECT_EQ(built[i].reader, row.expected[i].reader) << i;
            EXPECT_EQ(built[i].text, row.expected[i].text) << i;
        }
    }
}

TEST(CommandTexts, ListingsNameTheirFileAndCommandLine) {
    // The parentheses around the Listing are needed: the preprocessor does not treat braces as
    // grouping, so the comma inside would split the macro's arguments.
    EXPECT_EQ(listSites("C:\\Windows", "C:\\Temp"),
              (Listing{"C:\\Temp\\IISSites", kAppcmd + " list SITE"}));
    // The site appears in the command line but not in the file name. The listing for one site and
    // the one for the server level share "ISSite", so a later one takes the place of an earlier
    // one.
    EXPECT_EQ(listIsapiFilters("C:\\Windows", "C:\\Temp", "Site A"),
              (Listing{"C:\\Temp\\ISSite", kAppcmd + " list config \"Site A\" /section:system.webServer/isapiFilters"}));
    // Lower-case "all" is the keyword for this listing, so no site argument is expected.
    EXPECT_EQ(listIsapiFilters("C:\\Windows", "C:\\Temp", "all"),
              (Listing{"C:\\Temp\\ISSite", kAppcmd + " list config /section:system.webServer/isapiFilters"}));
}

// What can never be written safely is refused before anything runs.
TEST(CommandTexts, RefusesWhatWouldChangeTheCommand) {
    // Like Row, but without a result: the commands a call might return are dropped and only the
    // exception counts.
    struct Refusal {
        const char* what;
        std::function<void()> build;
    };
    // Each row breaks out of a different kind of quoting. Within appcmd's brackets an apostrophe
    // ends the value: the first row would give
    // description='tomcat_x',allowed='False',allowed='True'. For cmd.exe, quotes do not stop
    // %PATH% from being expanded, a quote in the value would end the quoting and expose the &
    // after it, and a line break would cut the command. The last two rows concern appcmd's own
    // path, which stands bare in a pipeline, so a blank or & in the system folder would split it.
    const std::vector<Refusal> refusals{
        {"apostrophe inside appcmd's brackets", [] { configureCgiRestriction("x',allowed='False", kLib, Change::Add); }},
        {"apostrophe in an extension", [] { configureSiteHandlers(kLib, "Site A", exts({".z'm"}), Change::Add); }},
        {"%PATH% given to cmd.exe", [] { addVirtualDirectory(kTools, "All", "jakarta", "C:\\%PATH%"); }},
        {"quote given to cmd.exe", [] { createApplication(kTools, "C:\\a\" & calc & \"", "All"); }},
        {"delayed variable given to cmd.exe", [] { configureAllAppsHandlers(kTools, "C:\\!x!.dll", exts({".zqm"}), Change::Add); }},
        {"line break given to cmd.exe", [] { configureAllAppsHandlers(kTools, "C:\\a\r\nb.dll", exts({".zqm"}), Change::Add); }},
        {"system folder with blanks for cmd.exe", [] { removeApplication(ToolPaths::under("C:\\Win dows"), "All"); }},
        {"system folder with & for cmd.exe", [] { deleteVirtualDirectory(ToolPaths::under("C:\\W&x"), "All", "jakarta"); }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // A check that does not stop, so one value wrongly let through does not hide the rows
        // after it. An exception of another type fails as well, because step() in operations.cpp
        // turns only Refused into a report.
        EXPECT_THROW(r.build(), Refused);
    }
    // The same values are plain text where no shell reads them.
    EXPECT_NO_THROW(addVirtualDirectory(kTools, "Site A", "jakarta", "C:\\%PATH%\\!x!"));
}

// Guards against joining the extensions into one long command, whose length would grow with the
// list.
TEST(CommandTexts, LongExtensionListGivesOneCommandPerExtension) {
    std::vector<std::string> many;
    // The extensions run from ".e0" to ".e499", all different, so the last command can be told
    // from the others.
    for (int i = 0; i < 500; ++i) many.push_back(".e" + std::to_string(i));
    std::vector<Command> commands = configureSiteHandlers(kLib, "Site A", many, Change::Add);
    // Stops on a wrong count, because element 499 is read next.
    ASSERT_EQ(commands.size(), 500u);
    // The handler's name drops the dot of the extension and the path keeps it: ".e499" gives
    // "e499Handler" and "*.e499". Finding it at the last index also shows that the order of the
    // list is kept.
    EXPECT_NE(commands[499].text.find("[name='e499Handler',path='*.e499'"), std::string::npos);
}

// These rules carry over to the command line, where Call::list splits the extension list and the
// site list in this way.
TEST(CommaLists, EmptyPiecesVanishAndBlanksStay) {
    // A leading, a doubled and a trailing comma add nothing, so no handler is built for an empty
    // extension.
    EXPECT_EQ(splitCommaList(",.zqm,,.zqc,"), (std::vector<std::string>{".zqm", ".zqc"}));
    // Blanks are part of a piece and are not trimmed. This matters for site names, which may hold
    // blanks, and means that "a, b" gives " b" with its blank.
    EXPECT_EQ(splitCommaList(" a , b"), (std::vector<std::string>{" a ", " b"}));
    // No pieces, as opposed to one empty piece. Call::list passes an empty string for an absent
    // argument, so a list left out leads to no loop steps at all.
    EXPECT_TRUE(splitCommaList("").empty());
    EXPECT_TRUE(splitCommaList(",,,").empty());
}

}  // namespace
}  // namespace zq::webconfig
