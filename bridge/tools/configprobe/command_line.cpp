#include "command_line.h"

#include <zq/ascii.h>

namespace configprobe {

namespace {

bool endsWithNoCase(const std::string& text, const char* tail) {
    const std::string end(tail);
    return text.size() >= end.size() && zq::equalsNoCase(text.substr(text.size() - end.size()), end);
}

// A report written over a program, a type library or a library would destroy it.
bool isModuleName(const std::string& name) {
    for (const char* tail : {".exe", ".tlb", ".ocx", ".dll"}) {
        if (endsWithNoCase(name, tail)) return true;
    }
    return false;
}

struct SwitchRow {
    const char* name;
    std::string ProbeOptions::*field;
};
const SwitchRow kSwitches[] = {
    {"/rhost", &ProbeOptions::remoteHost},
    {"/typelib", &ProbeOptions::typeLibrary},
    {"/progid", &ProbeOptions::progId},
};

}  // namespace

ProbeOptions parseCommandLine(const std::vector<std::string>& args) {
    ProbeOptions options;
    for (size_t i = 0; i < args.size() && !options.usage; ++i) {
        const std::string& arg = args[i];
        if (arg.empty() || arg[0] != '/') {
            // A longer name is refused rather than cut to another file's name.
            options.usage = isModuleName(arg) || arg.size() > kMaxField;
            options.outputFile = arg;
            continue;
        }
        const SwitchRow* row = nullptr;
        for (const SwitchRow& candidate : kSwitches) {
            if (zq::equalsNoCase(arg, candidate.name)) row = &candidate;
        }
        const bool hasValue = i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '/';
        if (row == nullptr || !hasValue || args[i + 1].size() > kMaxField) {
            options.usage = true;
            continue;
        }
        options.*(row->field) = args[++i];
    }
    return options;
}

}  // namespace configprobe
