// The encoder's whole job: command line, checks, then one file or a walked file set.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "directory_walk.h"
#include "file_system.h"
#include "message_sink.h"
#include "pass_phrase_setting.h"

namespace zq::protect {

// EncodeTemplate(input, output, custom header, version): 1 when written, else 0.
using EncodeFunction = std::function<int(const std::string&, const std::string&, const std::string&,
                                         const std::string&)>;

struct EncoderEnvironment {
    FileSystem& fs;
    MessageSink& messages;
    // Makes the encoder once the command line is good. An empty function means the pass
    // phrase could not be had; `lookup` then says where it was looked for and why not.
    std::function<EncodeFunction(PassPhraseLookup& lookup)> makeEncoder;
};

// Returns the exit code: 0 when every file was encoded, else 1 after a message.
int RunEncoder(const std::vector<std::string>& arguments, const EncoderEnvironment& env);

class TemplateEncodeVisitor : public DirectoryVisitor {
public:
    TemplateEncodeVisitor(FileSystem& fs, EncodeFunction encode, std::string input, std::string output,
                          std::string outputDirectory, bool inPlace, bool sameDirectory, std::string customHeader,
                          std::string version);

    bool AcceptTopDirectory(const std::string& directory) override;
    bool EnterSubdirectory(const std::string& path, int depth) override;
    bool HandleFile(const std::string& directory, const FoundEntry& entry, int depth) override;
    bool SkipSubdirectory(const std::string& path) const override;

private:
    FileSystem& fs_;
    EncodeFunction encode_;
    std::string input_;
    std::string output_;
    std::string outputDirectory_;
    std::string inputBaseDirectory_;
    bool inPlace_;
    bool sameDirectory_;
    std::string currentOutputDirectory_;
    std::string customHeader_;
    std::string version_;
    // Full paths (FullPath) of the files written in this run: never encoded again.
    std::set<std::string> written_;
};

}  // namespace zq::protect
