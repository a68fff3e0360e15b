/*
 * Checks the reading of jvm.cfg, the choice of a JVM kind from the command line, the translation
 * of old options, and the answer to console events. parseJvmCfg also builds the input of the
 * selection and option tests, so a change in its results can fail those too. The tables capture
 * standard error around a single call, which ties each warning to its own case.
 */
#include "jvm_kinds.h"

#include <gtest/gtest.h>

#include "java_launcher.h"

namespace zq::launcher {
namespace {

using Args = std::vector<std::string>;

// Flattens the list into one comparable string, such as "-hotspot ALIASED_TO -client;". The second
// name is added when there is one: the alias target or the server class kind.
std::string describe(const std::vector<VmEntry>& vms) {
    // Indexed by the numeric value of the kind, so the words must stay in the order of the
    // enumeration's values.
    static const char* names[] = {"KNOWN", "ALIASED_TO", "WARN", "ERROR", "IGNORE", "IF_SERVER_CLASS"};
    std::string out;
    for (const VmEntry& vm : vms) {
        out += vm.name + " " + names[static_cast<int>(vm.kind)];
        if (!vm.second.empty()) out += " " + vm.second;
        out += ";";
    }
    return out;
}

TEST(JvmCfg, ReadsEveryKindWordAndWarns) {
    const struct {
        const char* what;
        std::string text;
        // When true, a name without a kind word is taken as KNOWN; when false the same line is a
        // warning and gives no entry.
        bool plain;
        std::string entries;
        std::string warnings;
    } cases[] = {
        {"every kind word",
         "# comment\n-client KNOWN\n-server\tKNOWN\n-hotspot ALIASED_TO -client\n-old WARN\n-bad ERROR\n"
         "-skip IGNORE\n-auto IF_SERVER_CLASS -server\n",
         false,
         "-client KNOWN;-server KNOWN;-hotspot ALIASED_TO -client;-old WARN;-bad ERROR;-skip IGNORE;"
         "-auto IF_SERVER_CLASS -server;",
         ""},
        {"kind words compare by prefix, CR LF ends", "-a KNOWNISH\r\n-b   ALIASED_TO_X  -a\r\n", false,
         "-a KNOWN;-b ALIASED_TO -a;", ""},
        {"no leading dash", "client KNOWN\n", false, "client KNOWN;",
         "Warning: no leading - on line 1 of `F'\n"},
        {"missing kind word", "# c\n-client\n", false, "", "Warning: missing VM type on line 2 of `F'\n"},
        {"a bare name in the plain file", "-client\n\n-server KNOWN\n", true, "-client KNOWN;-server KNOWN;", ""},
        {"missing alias", "-a ALIASED_TO\n", false, "", "Warning: missing VM alias on line 1 of `F'\n"},
        {"missing server class", "-a IF_SERVER_CLASS\n", false, "",
         "Warning: missing server class VM on line 1 of `F'\n"},
        {"unknown kind word", "-a FAST\n", false, "-a KNOWN;", "Warning: unknown VM type on line 1 of `F'\n"},
        {"long lines are not cut", "-" + std::string(400, 'x') + " KNOWN\n", false,
         "-" + std::string(400, 'x') + " KNOWN;", ""},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        // "F" stands in for the file name and comes back in the warnings.
        std::vector<VmEntry> vms = parseJvmCfg(c.text, "F", c.plain);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warnings) << c.what;
        EXPECT_EQ(describe(vms), c.entries) << c.what;
    }
}

// The option that names a kind is removed from the arguments even when the choice then fails, as
// with -bad and -lost. The search steps over the value of -cp and ends at the class name, so in
// "-cp -server C -server" neither -server counts.
TEST(SelectVm, PicksTheKindAndTakesItsOptionOut) {
    // -client stands first and is what the cases without a usable kind option fall back to. The
    // two -loop entries point at each other, so following aliases has to end with an error rather
    // than run on.
    const std::vector<VmEntry> vms = parseJvmCfg(
        "-client KNOWN\n-server KNOWN\n-hotspot ALIASED_TO -client\n-old WARN\n-bad ERROR\n-skip IGNORE\n"
        "-lost ALIASED_TO -nowhere\n-loop1 ALIASED_TO -loop2\n-loop2 ALIASED_TO -loop1\n"
        "-auto IF_SERVER_CLASS -server\n",
        "F", false);
    const struct {
        Args args;
        // A kind given from outside the command line. It replaces the default, but an explicit
        // option wins: "server" here with -client in the arguments gives client.
        std::optional<std::string> alternate;
        std::string kind;
        int exitCode;
        // What must be left in the arguments after the call.
        Args rest;
        std::string stderrText;
    } cases[] = {
        {{"p", "-jar", "x.jar"}, {}, "client", 0, {"p", "-jar", "x.jar"}, ""},
        {{"p", "-server", "-jar", "x.jar"}, {}, "server", 0, {"p", "-jar", "x.jar"}, ""},
        {{"p", "-hotspot", "C"}, {}, "client", 0, {"p", "C"}, ""},
        {{"p", "-J-server", "C"}, {}, "server", 0, {"p", "C"}, ""},
        {{"p", "C"}, "server", "server", 0, {"p", "C"}, ""},
        {{"p", "-client", "C"}, "server", "client", 0, {"p", "C"}, ""},
        {{"p", "-XXaltjvm=mine", "-J-XXaltjvm=other", "C"}, {}, "other", 0, {"p", "C"}, ""},
        {{"p", "-old", "C"}, {}, "client", 0, {"p", "C"}, "Warning: old VM not supported; client VM will be used\n"},
        {{"p", "-bad", "C"}, {}, "", 1, {"p", "C"}, "Error: bad VM not supported\n"},
        {{"p", "-skip", "C"}, {}, "client", 0, {"p", "C"}, ""},
        {{"p", "-auto", "C"}, {}, "auto", 0, {"p", "C"}, ""},
        {{"p", "-lost", "C"}, {}, "", 1, {"p", "C"}, "Error: Unable to resolve VM alias -nowhere\n"},
        {{"p", "-loop1", "C"}, {}, "", 1, {"p", "C"}, "Error: Unable to resolve VM alias -loop2\n"},
        {{"p", "-cp", "-server", "C", "-server"}, {}, "client", 0, {"p", "-cp", "-server", "C", "-server"}, ""},
        {{"p", "-Xmx1g", "-server", "C"}, {}, "server", 0, {"p", "-Xmx1g", "C"}, ""},
    };
    for (const auto& c : cases) {
        // SelectVm edits the arguments in place, so it gets a copy and the table's row stays as
        // written.
        Args args = c.args;
        ::testing::internal::CaptureStderr();
        VmChoice choice = SelectVm(args, vms, c.alternate);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText) << c.args[1];
        EXPECT_EQ(choice.exitCode, c.exitCode) << c.args[1];
        // The kind is left unchecked after a failure; the exit code and message are what count
        // there.
        if (c.exitCode == 0) {
            EXPECT_EQ(choice.kind, c.kind) << c.args[1];
        }
        EXPECT_EQ(args, c.rest) << c.args[1];
    }
}

// Old spellings become their -X forms in the order given, and both -cp and -classpath become
// -Djava.class.path without merging. Options no longer supported are dropped with a warning.
// Everything behind the class or jar belongs to the program, so the -Xmx1g after "x.jar start" is
// not a JVM option.
TEST(ParseArguments, TranslatesOldOptionsAndFindsTheClass) {
    const std::vector<VmEntry> vms = parseJvmCfg("-client KNOWN\n", "F", false);
    const struct {
        Args args;
        Args options;
        // The class or jar to run; empty when the arguments name none, which by itself does not
        // end the run.
        std::string what;
        Args appArgs;
        std::string stderrText;
    } cases[] = {
        {{"p", "-mx512m", "-ms64m", "-ss1m", "-oss2m", "C", "a", "-b"},
         {"-Xmx512m", "-Xms64m", "-Xss1m", "-Xoss2m"}, "C", {"a", "-b"}, ""},
        {{"p", "-verbosegc", "-t", "-tm", "-debug", "-noclassgc", "-Xfuture", "-verify", "-verifyremote",
          "-noverify", "C"},
         {"-verbose:gc", "-Xt", "-Xtm", "-Xdebug", "-Xnoclassgc", "-Xverify:all", "-Xverify:all", "-Xverify:remote",
          "-Xverify:none"},
         "C", {}, ""},
        {{"p", "-prof", "-prof:my.prof", "C"},
         {"-Xrunhprof:cpu=old,file=java.prof", "-Xrunhprof:cpu=old,file=my.prof"}, "C", {}, ""},
        {{"p", "-cp", "a;b", "-classpath", "c", "-Dx=1", "-Xmx1g", "C"},
         {"-Djava.class.path=a;b", "-Djava.class.path=c", "-Dx=1", "-Xmx1g"}, "C", {}, ""},
        {{"p", "-checksource", "-cs", "-noasyncgc", "C"}, {}, "C", {},
         "Warning: -checksource option is no longer supported.\nWarning: -cs option is no longer supported.\n"
         "Warning: -noasyncgc option is no longer supported.\n"},
        {{"p", "-Djava.class.path=x.jar", "-jar", "x.jar", "start", "-Xmx1g"}, {"-Djava.class.path=x.jar"}, "x.jar",
         {"start", "-Xmx1g"}, ""},
        {{"p", "-Dx=1"}, {"-Dx=1"}, "", {}, ""},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        ParsedArguments parsed = ParseArguments(c.args, "p", vms, "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText) << c.args[1];
        // No row holds an option that ends the run, so the caller is expected to go on to start
        // the JVM.
        EXPECT_FALSE(parsed.ends) << c.args[1];
        EXPECT_EQ(parsed.jvmOptions, c.options) << c.args[1];
        EXPECT_EQ(parsed.what, c.what) << c.args[1];
        EXPECT_EQ(parsed.appArgs, c.appArgs) << c.args[1];
    }
}

// The options that end the run differ in stream and exit code: the help text goes to standard
// output with 0, the full version to standard error with 0, and a missing value or an unreadable
// -X text gives 1.
TEST(ParseArguments, OptionsThatEndTheRun) {
    const std::vector<VmEntry> vms = parseJvmCfg("-client KNOWN\n-hotspot ALIASED_TO -client\n", "F", false);
    ::testing::internal::CaptureStdout();
    ParsedArguments help = ParseArguments({"p", "-help"}, "prog", vms, "");
    const std::string usage = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(help.ends);
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so 0 means the text begins
    // with this usage.
    EXPECT_EQ(usage.rfind("Usage: prog [-options] class [args...]\n           (to execute a class)\n   or  prog -jar", 0),
              0u);
    // The kinds listed come from the parsed jvm.cfg: the alias is shown as a deprecated synonym,
    // and the first entry is named as the default.
    EXPECT_NE(usage.find("    -client\t  to select the \"client\" VM\n"
                         "    -hotspot\t  is a synonym for the \"client\" VM  [deprecated]\n"
                         "                  The default VM is client.\n                  \n"),
              std::string::npos)
        << usage;

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // -cp is the last argument and has no value to take. Standard output is captured just to keep
    // it out of the test's own output.
    ParsedArguments noValue = ParseArguments({"p", "-cp"}, "prog", vms, "");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "-cp requires class path specification\n");
    EXPECT_EQ(noValue.exitCode, 1);

    ::testing::internal::CaptureStderr();
    ParsedArguments full = ParseArguments({"p", "-fullversion"}, "prog", vms, "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "prog full version \"1.4\"\n");
    EXPECT_TRUE(full.ends);
    EXPECT_EQ(full.exitCode, 0);

    ::testing::internal::CaptureStderr();
    // The last parameter names the file that -X prints, so a name that cannot be opened shows up
    // in the message.
    ParsedArguments x = ParseArguments({"p", "-X"}, "prog", vms, "nowhere");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Can't open nowhere"), std::string::npos);
    EXPECT_EQ(x.exitCode, 1);
}

// True means the event was dealt with and goes no further. Ctrl+Break is event 1 and must be
// passed on, since a JVM answers it with a thread dump.
TEST(ConsoleEvents, CtrlBreakIsNotHandled) {
    for (unsigned long e : {0ul, 2ul, 5ul, 6ul}) EXPECT_TRUE(IgnoreConsoleEvents(e)) << e;
    for (unsigned long e : {1ul, 3ul, 4ul, 7ul}) EXPECT_FALSE(IgnoreConsoleEvents(e)) << e;
}

}  // namespace
}  // namespace zq::launcher
