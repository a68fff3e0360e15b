// The clean-up of applicationHost.config on files written to look like IIS's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "config_cleanup.h"
#include "file_text.h"

namespace zq::webconfig {
namespace {

namespace fs = std::filesystem;
using testing::slurp;

fs::path fixture(const std::string& name) { return fs::path(ZQ_WEBCONFIG_FIXTURES) / name; }

// A folder of its own per case holding one copy of a fixture.
class CleanupCase {
public:
    CleanupCase(const std::string& testName, const std::string& fixtureName)
        : folder_(fs::current_path() / "cleanup" / testName), file_(folder_ / "applicationHost.config") {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::copy_file(fixture(fixtureName), file_);
        // An old time, so that a rewrite would show.
        fs::last_write_time(file_, fs::last_write_time(file_) - std::chrono::hours(24 * 400));
        before_ = fs::last_write_time(file_);
    }
    std::string path() const { return file_.string(); }
    std::string text() const { return slurp(file_); }
    bool untouchedSince() const { return fs::last_write_time(file_) == before_; }
    // Nothing but the file itself: no new file left over.
    size_t filesInFolder() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

private:
    fs::path folder_;
    fs::path file_;
    fs::file_time_type before_;
};

std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

struct Row {
    const char* fixture;
    const char* site;
    const char* expected;  // nullptr: the file stays as it is
};

TEST(Cleanup, OutputIsTheInputMinusTheSitesEntries) {
    const Row rows[] = {
        {"sites.config", "Site A", "sites.expected"},        // location path differs in case
        {"sites.config", "SITE a", "sites.expected"},
        {"root_section.config", "Site A", "root_section.expected"},  // no location: the top section
        {"nothing_matches.config", "Site A", nullptr},
        {"sites.config", "Default Web Site", nullptr},       // its location holds only tomcat under handlers...
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fixture) + " for " + row.site);
        CleanupCase c(testName() + std::to_string(n++), row.fixture);
        const std::string before = c.text();
        CleanupOutcome outcome = clearRemoveElements(c.path(), row.site);
        if (row.expected) {
            EXPECT_EQ(outcome.result, CleanupResult::Rewritten);
            EXPECT_EQ(c.text(), slurp(fixture(row.expected)));
        } else if (std::string(row.site) == "Default Web Site") {
            // ... which is one of the server's names: it goes, and only it.
            EXPECT_EQ(outcome.result, CleanupResult::Rewritten);
            std::string expected = before;
            const std::string line = "                <remove name=\"tomcat\" />\r\n";
            expected.erase(expected.find(line, expected.find("<location path=\"Default Web Site\">")), line.size());
            EXPECT_EQ(c.text(), expected);
        } else {
            EXPECT_EQ(outcome.result, CleanupResult::Unchanged);
            EXPECT_EQ(c.text(), before);
            EXPECT_TRUE(c.untouchedSince());
        }
        EXPECT_EQ(c.filesInFolder(), 1u);
    }
}

// Every cut stretch is exactly one <remove> element, with at most its line's blanks and end.
TEST(Cleanup, EachSpanIsOneRemoveEntry) {
    const std::string text = slurp(fixture("sites.config"));
    std::vector<Span> spans = findRemoveEntries(text, "Site A");
    ASSERT_EQ(spans.size(), 7u);
    for (const Span& s : spans) {
        std::string cut = text.substr(s.begin, s.end - s.begin);
        size_t first = cut.find_first_not_of(" \t");
        size_t last = cut.find_last_not_of(" \t\r\n");
        SCOPED_TRACE(cut);
        EXPECT_EQ(cut.compare(first, 7, "<remove"), 0);
        std::string tail = cut.substr(0, last + 1);
        EXPECT_TRUE(tail.ends_with("/>") || tail.ends_with("</remove  >") || tail.ends_with("</remove>"));
        EXPECT_TRUE(cut.ends_with("\r\n"));
    }
    EXPECT_EQ(withoutSpans(text, spans), slurp(fixture("sites.expected")));
}

TEST(Cleanup, MalformedFileIsLeftAsItIsWithTheParsersWordAndLine) {
    CleanupCase c(testName(), "malformed.config");
    const std::string before = c.text();
    CleanupOutcome outcome = clearRemoveElements(c.path(), "Site A");
    EXPECT_EQ(outcome.result, CleanupResult::Malformed);
    EXPECT_NE(outcome.detail.find("line 6"), std::string::npos) << outcome.detail;
    EXPECT_EQ(c.text(), before);
    EXPECT_TRUE(c.untouchedSince());
    EXPECT_EQ(c.filesInFolder(), 1u);
}

TEST(Cleanup, MissingFileOrNoConfigurationDoesNothing) {
    EXPECT_EQ(clearRemoveElements((fs::current_path() / "no-such.config").string(), "Site A").result,
              CleanupResult::NoFile);
    EXPECT_TRUE(findRemoveEntries("<?xml version=\"1.0\"?>\n<other><remove name=\"tomcat\"/></other>", "x").empty());
    EXPECT_TRUE(findRemoveEntries("\xef\xbb\xbf<configuration/>", "x").empty());
}

TEST(Cleanup, EntriesSpreadOverManyLinesAndMoreThanAHundredOfThem) {
    std::string text = "<configuration>\n<system.webServer>\n<handlers>\n";
    for (int i = 0; i < 300; ++i) text += "  <remove name=\"zqmHandler\" />\n  <add name=\"h" + std::to_string(i) + "\" />\n";
    text += "</handlers>\n</system.webServer>\n</configuration>\n";
    std::vector<Span> spans = findRemoveEntries(text, "Site");
    EXPECT_EQ(spans.size(), 300u);
    EXPECT_EQ(withoutSpans(text, spans).find("remove"), std::string::npos);
}

#ifndef _WIN32
// A disk that fills up while the new file is written: the old file stays whole.
TEST(Cleanup, FullDiskMidRewriteLosesNothing) {
    CleanupCase c(testName(), "sites.config");
    const std::string before = c.text();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;  // the cleaned file is about 2900 bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    CleanupOutcome outcome = clearRemoveElements(c.path(), "Site A");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(outcome.result, CleanupResult::WriteFailed);
    EXPECT_NE(outcome.detail.find("cannot write"), std::string::npos) << outcome.detail;
    EXPECT_EQ(c.text(), before);
    EXPECT_EQ(c.filesInFolder(), 1u);
}
#endif

}  // namespace
}  // namespace zq::webconfig
