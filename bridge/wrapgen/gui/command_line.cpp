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

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
    CommandLine line;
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
