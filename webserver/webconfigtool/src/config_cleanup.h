// The clean-up of applicationHost.config before the server's handlers, filter and default
// document are added to a site: the site's <remove> entries that would cancel them go.
//
// Only those entries change: the file is cut, not printed again, so everything else
// (declaration, comments, CDATA, quoting, indentation, line ends, byte-order mark) is
// written back as it was read. RapidXML finds the entries; a file it cannot parse is left
// alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zq::webconfig {

// A stretch of the file's bytes [begin, end).
struct Span {
    size_t begin;
    size_t end;
    bool operator==(const Span&) const = default;
};

// The file does not parse: what the parser said and where.
struct Malformed {
    std::string what;
    size_t offset;
    size_t line;
};

// The stretches to cut for the site, in file order: each entry with, when it stands alone
// on its line, that line's indentation and line end. Throws Malformed.
std::vector<Span> findRemoveEntries(std::string_view text, std::string_view site);

std::string withoutSpans(std::string_view text, const std::vector<Span>& spans);

enum class CleanupResult { NoFile, Unchanged, Rewritten, Malformed, WriteFailed };

struct CleanupOutcome {
    CleanupResult result;
    std::string detail;  // for Malformed and WriteFailed
};

// applicationHost.config below the system drive (the SystemDrive value).
std::string configurationPath(std::string_view systemDrive);

// Reads, cleans and, when something was cut, replaces the file as one step.
CleanupOutcome clearRemoveElements(const std::string& path, std::string_view site);

}  // namespace zq::webconfig
