// The encoder's command line, parsed the way the Windows class library hands it over:
// an argument that begins with "/" or "-" arrives as a switch without that character.
#pragma once

#include <string>
#include <vector>

namespace zq::protect {

class CommandLineInfo {
public:
    virtual ~CommandLineInfo() = default;
    virtual void ParseParam(const std::string& param, bool isSwitch, bool isLast) = 0;
};

// Hands every argument after the program name to info.ParseParam, in order.
void ParseCommandLine(const std::vector<std::string>& arguments, CommandLineInfo& info);

// A command line the encoder refuses; the text is the one to show.
struct CommandLineError {
    std::string text;
};

class EncoderCommandLineInfo : public CommandLineInfo {
public:
    // Throws CommandLineError.
    void ParseParam(const std::string& param, bool isSwitch, bool isLast) override;

    std::string inputPath;
    std::string outputPath;
    bool recurse = false;
    bool quiet = false;
    std::string customHeader;
    bool expectingHeader = false;
    bool inputGiven = false;
    bool outputGiven = false;
    int argumentCount = 0;
    bool expectingVersion = false;
    std::string version;
    bool versionGiven = false;
};

}  // namespace zq::protect
