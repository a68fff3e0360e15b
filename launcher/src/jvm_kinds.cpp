/*
 * Turns jvm.cfg into an ordered list of JVM kinds and picks one of them from the command line.
 * ReadJvmCfg hands the first readable file to parseJvmCfg, or probes for known libraries when no
 * file can be read. SelectVm then matches the leading options against that list, follows aliases
 * and returns a library folder name or a non-zero exit code. The order of the list matters
 * throughout, because its first entry supplies the default kind.
 */
#include "jvm_kinds.h"

#include <cstdio>

#include "host.h"
#include "text.h"
#include "trace.h"

namespace zq::launcher {

namespace {

struct KindWord {
    const char* word;
    VmKind kind;
    const char* traceName;
};
// No word here is the start of another, so the prefix match in parseJvmCfg gives the same answer
// whatever the order of the rows.
constexpr KindWord kKindWords[] = {
    {"KNOWN", VmKind::Known, "VM_KNOWN"},
    {"ALIASED_TO", VmKind::AliasedTo, "VM_ALIASED_TO"},
    {"WARN", VmKind::Warn, "VM_WARN"},
    {"IGNORE", VmKind::Ignore, "VM_IGNORE"},
    {"ERROR", VmKind::Error, "VM_ERROR"},
    {"IF_SERVER_CLASS", VmKind::IfServerClass, "VM_IF_SERVER_CLASS"},
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of line from pos on.
std::string nextWord(const std::string& line, size_t& pos) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    // At the end of the line this yields an empty word, which the parser takes as a missing field.
    size_t start = pos;
    while (pos < line.size() && !isBlank(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

void warn(const char* what, int lineNo, const std::string& path) {
    report("Warning: %s on line %d of `%s'\n", what, lineNo, path.c_str());
}

std::string withoutDash(const std::string& name) { return name.empty() || name[0] != '-' ? name : name.substr(1); }

// With duplicate names the earliest entry wins; -1 means the name is not listed.
int indexOf(const std::vector<VmEntry>& vms, const std::string& name) {
    for (size_t i = 0; i < vms.size(); ++i)
        if (vms[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::vector<VmEntry> parseJvmCfg(const std::string& text, const std::string& path, bool plainFile) {
    std::vector<VmEntry> vms;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // Lines grow as needed; the original 279-character line buffer is not kept.
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Without a final line feed, end is text.size(), so this steps past the text and the loop
        // ends.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Counted before any line is skipped, so warnings show the line's real place in the file.
        ++lineNo;
        trace("jvm.cfg[%d] = ->%s<-\n", lineNo, line.c_str());
        if (!line.empty() && line[0] == '#') continue;
        // A bare name is a KNOWN kind in the plain file; an empty line there is no kind.
        if (plainFile && line.find_first_not_of(" \t") == std::string::npos) continue;
        // This only warns. The entry is still kept under the name as written.
        if (line.empty() || line[0] != '-') warn("no leading -", lineNo, path);
        size_t p = 0;
        VmEntry entry{nextWord(line, p), VmKind::Known, {}};
        std::string word = nextWord(line, p);
        if (word.empty()) {
            if (!plainFile) {
                warn("missing VM type", lineNo, path);
                continue;
            }
        } else {
            const KindWord* found = nullptr;
            for (const KindWord& k : kKindWords)
                if (word.rfind(k.word, 0) == 0) {
                    // Only the start of the word has to match, so "KNOWN2" is taken as KNOWN.
                    found = &k;
                    break;
                }
            if (found == nullptr) {
                // The entry stays in the list with the Known kind it was created with.
                warn("unknown VM type", lineNo, path);
            } else {
                entry.kind = found->kind;
                if (entry.kind == VmKind::AliasedTo || entry.kind == VmKind::IfServerClass) {
                    // For "-client IF_SERVER_CLASS -server" the name is "-client" and second
                    // becomes "-server".
                    entry.second = nextWord(line, p);
                    if (entry.second.empty()) {
                        warn(entry.kind == VmKind::AliasedTo ? "missing VM alias" : "missing server class VM", lineNo,
                             path);
                        // Drops the entry, so no alias without a target reaches SelectVm.
                        continue;
                    }
                    if (entry.kind == VmKind::AliasedTo)
                        trace("    name: %s  vmType: %s  alias: %s\n", entry.name.c_str(), found->traceName,
                              entry.second.c_str());
                    else
                        trace("    name: %s  vmType: %s  server_class: %s\n", entry.name.c_str(), found->traceName,
                              entry.second.c_str());
                }
            }
        }
        vms.push_back(std::move(entry));
    }
    return vms;
}

std::vector<VmEntry> ReadJvmCfg(const std::string& runtime) {
    const long start = microseconds();
    std::vector<VmEntry> vms;
    const std::vector<std::string> files = host::jvmCfgFiles(runtime);
    bool read = false;
    for (size_t i = 0; i < files.size() && !read; ++i) {
        std::optional<std::string> text = host::readFile(files[i]);
        if (!text) continue;
        // Only the last path in the list is parsed as the plain file; the flag depends on
        // position, not on the file's name.
        vms = parseJvmCfg(*text, files[i], i + 1 == files.size());
        read = true;
    }
    if (!read) {
        for (const char* name : {"-client", "-server", "-classic"}) {
            // name + 1 skips the dash, so "-client" probes the library of "client". The probing
            // order also sets the default: client when present, otherwise server, then classic.
            if (!host::pathExists(host::jvmLibrary(runtime, name + 1))) continue;
            trace("Adding default VM ->%s<-\n", name);
            vms.push_back({name, VmKind::Known, {}});
        }
    }
    trace("%ld micro seconds to parse jvm.cfg\n", microseconds() - start);
    return vms;
}

// vms must hold at least one entry, because the default is read from its front. On return args has
// lost the options that were used up here, also when exitCode is set.
VmChoice SelectVm(std::vector<std::string>& args, const std::vector<VmEntry>& vms,
                  const std::optional<std::string>& alternateVm) {
    std::optional<std::string> direct = alternateVm;
    int selected = -1;
    std::vector<std::string> kept;
    size_t i = 0;
    if (!args.empty()) kept.push_back(args[i++]);
    // The scan stops at the first argument without a dash. In "-server app -client" the last word
    // belongs to the application and is passed on untouched.
    for (; i < args.size() && startsWith(args[i], "-"); ++i) {
        const std::string& arg = args[i];
        if (arg == "-classpath" || arg == "-cp") {
            kept.push_back(arg);
            // The path moves along with its option; left to the loop, a value such as "lib.jar"
            // would end the scan early.
            if (i + 1 < args.size()) kept.push_back(args[++i]);
            continue;
        }
        // Lets "-J-server" select the same entry as "-server".
        const std::string name = startsWith(arg, "-J") ? arg.substr(2) : arg;
        if (int index = indexOf(vms, name); index >= 0) {
            // The last choice wins: a listed kind cancels an earlier direct one, including
            // alternateVm, and the altjvm branches below cancel an earlier listed kind.
            selected = index;
            direct.reset();
        } else if (startsWith(arg, "-XXaltjvm=")) {
            direct = arg.substr(10);
            selected = -1;
        } else if (startsWith(arg, "-J-XXaltjvm=")) {
            direct = arg.substr(12);
            selected = -1;
        } else {
            kept.push_back(arg);
        }
    }
    for (; i < args.size(); ++i) kept.push_back(args[i]);
    args = std::move(kept);

    VmChoice choice;
    const std::string defaultKind = withoutDash(vms.front().name);
    if (direct) {
        // A direct choice is used as given, without a look at the list.
        choice.kind = *direct;
    } else if (selected < 0) {
        choice.kind = defaultKind;
        trace("Default VM: %s\n", choice.kind.c_str());
    } else {
        // An alias chain longer than the table is a loop: it resolves to nothing.
        for (size_t hops = 0; vms[selected].kind == VmKind::AliasedTo; ++hops) {
            // With two entries aliased to each other, hops 0 and 1 find a target and hop 2 equals
            // the table size, giving -1. A target that is not listed ends the same way.
            int target = hops < vms.size() ? indexOf(vms, vms[selected].second) : -1;
            if (target < 0) {
                report("Error: Unable to resolve VM alias %s\n", vms[selected].second.c_str());
                choice.exitCode = 1;
                return choice;
            }
            selected = target;
        }
        // Taken after the aliases are resolved, so the final target's name and kind decide, not
        // those of the option typed.
        const std::string kind = withoutDash(vms[selected].name);
        switch (vms[selected].kind) {
            case VmKind::Warn:
                report("Warning: %s VM not supported; %s VM will be used\n", kind.c_str(), defaultKind.c_str());
                choice.kind = defaultKind;
                break;
            case VmKind::Error:
                report("Error: %s VM not supported\n", kind.c_str());
                choice.exitCode = 1;
                break;
            case VmKind::Ignore: choice.kind = defaultKind; break;
            // Known and IfServerClass both use the entry's own name; second is not consulted here.
            default: choice.kind = kind; break;
        }
    }
    return choice;
}

}  // namespace zq::launcher
