#include "command_line.h"

#include <zq/ascii.h>

namespace wrapgenui {

namespace {

struct Switch {
    const char* word;
    StartMode mode;
};

const Switch kSwitches[] = {
    {"regserver", StartMode::Register},
    {"unregserver", StartMode::Unregister},
    {"embedding", StartMode::Server},
    {"automation", StartMode::Server},
};

const Switch* findSwitch(const std::string& word) {
    if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) return nullptr;
    for (const Switch& s : kSwitches) {
        if (zq::equalsNoCase(std::string_view(word).substr(1), s.word)) return &s;
    }
    return nullptr;
}

bool isRegistration(StartMode mode) { return mode == StartMode::Register || mode == StartMode::Unregister; }

// After the program's own name: exactly two texts in double quotes, blanks between.
bool twoQuotedTexts(const std::string& line) {
    size_t at = 0;
    if (line.empty()) return false;
    if (line[0] == '"') {
        at = line.find('"', 1);
        if (at == std::string::npos) return false;
        ++at;
    } else {
        at = line.find_first_of(" \t");
        if (at == std::string::npos) return false;
    }
    int texts = 0;
    for (;;) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) return texts == 2;
        if (line[at] != '"' || texts == 2) return false;
        const size_t close = line.find('"', at + 1);
        if (close == std::string::npos) return false;
        at = close + 1;
        ++texts;
        if (at < line.size() && line[at] != ' ' && line[at] != '\t') return false;
    }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words, const std::string& whole) {
    CommandLine line;
    line.twoQuoted = twoQuotedTexts(whole);
    for (const std::string& word : words) {
        const Switch* found = findSwitch(word);
        if (found == nullptr) {
            line.arguments.push_back(word);
        } else if (!isRegistration(line.mode) && (isRegistration(found->mode) || line.mode == StartMode::Dialog)) {
            line.mode = found->mode;
        }
    }
    return line;
}

}  // namespace wrapgenui
