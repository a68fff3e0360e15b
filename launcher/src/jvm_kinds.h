// The JVM kinds of a Java runtime (its jvm.cfg) and the choice of one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zq::launcher {

enum class VmKind { Known, AliasedTo, Warn, Error, Ignore, IfServerClass };

struct VmEntry {
    std::string name;    // an option text such as "-client"
    VmKind kind;
    std::string second;  // the alias target or the server-class kind
};

// Reads the runtime's jvm.cfg; without one, the kinds whose library is present.
std::vector<VmEntry> ReadJvmCfg(const std::string& runtime);
// One jvm.cfg text; plainFile is the runtime's lib/jvm.cfg, where a bare name is KNOWN.
std::vector<VmEntry> parseJvmCfg(const std::string& text, const std::string& path, bool plainFile);

struct VmChoice {
    std::string kind;  // the library folder's name
    int exitCode = 0;  // non-zero: the run ends with it
};

// Takes the kind options out of args (program path first) and picks the kind.
VmChoice SelectVm(std::vector<std::string>& args, const std::vector<VmEntry>& vms,
                  const std::optional<std::string>& alternateVm);

}  // namespace zq::launcher
