// The tool's host on Windows: appcmd through the shell's "open" verb, cmd.exe for the
// pipelines, listings through a unique file in TEMP, the clean-up on the system drive.
#pragma once

#include <windows.h>

#include "host.h"

namespace zq::webconfig {

class WindowsHost : public Host {
public:
    bool run(const Command& command, const ToolPaths& tools) override;
    void runToFile(const Listing& listing) override;
    bool clearRemoveElements(std::string_view site) override;
    std::optional<std::string> environment(const char* name) const override;
    void report(const std::string& line) override;

private:
    bool runAppcmd(const std::string& appcmd, const std::string& parameters);
    bool runThroughShell(const std::string& cmd, const std::string& commandLine);
    // The process's status once it has ended; reported when it is not 0.
    bool finished(HANDLE process, const std::string& what);
};

}  // namespace zq::webconfig
