// What the program's command line asks for: its switches (after "-" or "/", any case) and
// the other arguments, which the dialog program reads.
#pragma once

#include <string>
#include <vector>

namespace wrapgenui {

enum class StartMode { Dialog, Register, Unregister, Server };

struct CommandLine {
    StartMode mode = StartMode::Dialog;
    std::vector<std::string> arguments;  // the words that are no switch of COM's
    bool twoQuoted = false;              // the whole line after the program: "text" "text"
};

// words: the line split as the C runtime splits it; line: the whole line, program first.
// The first registration switch wins; "Embedding" or "Automation" mean COM started us.
CommandLine ParseCommandLine(const std::vector<std::string>& words, const std::string& line = {});

}  // namespace wrapgenui
