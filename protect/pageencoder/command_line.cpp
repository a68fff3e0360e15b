/*
 * Turns the argument list into settings in two stages: ParseCommandLine marks each argument as
 * switch or value, and ParseParam stores it. The switches h and v leave a flag behind that claims
 * a later value, so the order of calls matters.
 */
#include "command_line.h"

#include <cctype>

#include "encoder_messages.h"

namespace zq::protect {

void ParseCommandLine(const std::vector<std::string>& arguments, CommandLineInfo& info) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool isSwitch = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
        // A lone "/" arrives as an empty switch, which ends in kIncorrectSwitch.
        info.ParseParam(isSwitch ? argument.substr(1) : argument, isSwitch, i + 1 == arguments.size());
    }
}

namespace {
// Only a single letter matches, in either case: "R" passes, "recurse" does not.
bool SwitchIs(const std::string& param, char letter) {
    return param.size() == 1 && std::tolower(static_cast<unsigned char>(param[0])) == letter;
}
}  // namespace

void EncoderCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool isLast) {
    ++argumentCount;
    if (isSwitch) {
        if (SwitchIs(param, 'h')) {
            if (isLast) throw CommandLineError{messages::kHeaderOmitted};
            expectingHeader = true;
        } else if (SwitchIs(param, 'r')) {
            recurse = true;
        } else if (SwitchIs(param, 'q')) {
            quiet = true;
        } else if (SwitchIs(param, 'v')) {
            if (isLast) throw CommandLineError{messages::kVersionOmitted};
            expectingVersion = true;
        } else {
            throw CommandLineError{messages::kIncorrectSwitch};
        }
        return;
    }
    // Pending values come before paths, header first: "/h /v A B" gives header A and version B.
    if (expectingHeader) {
        customHeader = param;
        expectingHeader = false;
    } else if (expectingVersion) {
        version = param;
        versionGiven = true;
        expectingVersion = false;
    } else if (!inputGiven) {
        inputPath = param;
        inputGiven = true;
    } else if (!outputGiven) {
        outputPath = param;
        outputGiven = true;
    } else {
        throw CommandLineError{messages::kTooManyParameters};
    }
}

}  // namespace zq::protect
