// What the operations need from the machine: the process runners, the configuration-file
// clean-up, the environment and a place to report. The tool's own host starts real
// processes; tests give a host that records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands.h"

namespace zq::webconfig {

class Host {
public:
    virtual ~Host() = default;
    // Starts appcmd (Reader::Appcmd) or cmd.exe (Reader::Shell) and waits for it. False when
    // it could not start or ended with a status other than 0; the host has reported which.
    virtual bool run(const Command& command, const ToolPaths& tools) = 0;
    // appcmd's standard output into the listing file; failures are reported, nothing else.
    virtual void runToFile(const Listing& listing) = 0;
    // Drops the remove entries of applicationHost.config for one site. False when the file
    // was there but could not be cleaned (reported); it is then left as it was.
    virtual bool clearRemoveElements(std::string_view site) = 0;
    virtual std::optional<std::string> environment(const char* name) const = 0;
    // One line for the operator (standard error).
    virtual void report(const std::string& line) = 0;
};

}  // namespace zq::webconfig
