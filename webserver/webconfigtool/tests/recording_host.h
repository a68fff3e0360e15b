// A host that records what the operations would start, and fails what a test asks it to.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host.h"

namespace zq::webconfig::testing {

class RecordingHost : public Host {
public:
    std::map<std::string, std::string> env{{"SystemRoot", "C:\\Windows"}, {"TEMP", "C:\\Temp"}};
    // A command whose text holds this fails (as if appcmd could not start or ended with 1).
    std::string failWhen = "\x01";
    bool cleanupFails = false;
    std::vector<std::string> events;  // "appcmd <text>", "shell <text>", "file <file> < <line>", "clean <site>"
    std::vector<std::string> reports;

    bool run(const Command& command, const ToolPaths&) override {
        events.push_back((command.reader == Reader::Appcmd ? "appcmd " : "shell ") + command.text);
        return command.text.find(failWhen) == std::string::npos;
    }
    void runToFile(const Listing& listing) override { events.push_back("file " + listing.file + " < " + listing.commandLine); }
    bool clearRemoveElements(std::string_view site) override {
        events.push_back("clean " + std::string(site));
        return !cleanupFails;
    }
    std::optional<std::string> environment(const char* name) const override {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void report(const std::string& line) override { reports.push_back(line); }
};

}  // namespace zq::webconfig::testing
