/*
 * Runs one encoder job from the arguments to the exit code. Run parses the command line, obtains
 * the encode function, settles the input and output paths, and then encodes one file or hands a
 * set to EncodeFileSet. There WalkDirectory drives a TemplateEncodeVisitor, whose current output
 * folder must be set by AcceptTopDirectory or EnterSubdirectory before HandleFile uses it.
 * Failures travel as EncoderFailure up to RunEncoder, which shows the text and returns 1.
 */
#include "run_encoder.h"

#include <algorithm>
#include <cstdio>

#include "command_line.h"
#include "encoder_messages.h"
#include "path_rules.h"
#include "same_path.h"

namespace zq::protect {

namespace {

// Ends the job: the text is shown with the stop icon and the program exits with 1.
struct EncoderFailure {
    std::string text;
};

// The chosen text is used as a format string, which Format fills with the place that was searched.
const char* PassPhraseProblemText(PassPhraseProblem problem) {
    switch (problem) {
    case PassPhraseProblem::NamedFileMissing: return messages::kPassPhraseFileMissing;
    case PassPhraseProblem::Unreadable: return messages::kPassPhraseFileUnreadable;
    case PassPhraseProblem::Empty: return messages::kPassPhraseFileEmpty;
    case PassPhraseProblem::NoFile:
    case PassPhraseProblem::None: break;  // None with no encoder: nothing better to say
    }
    return messages::kNoPassPhraseFile;
}

// The first snprintf only measures. The buffer has one character more for the terminating zero,
// which pop_back then removes.
std::string Format(const char* format, const std::string& argument) {
    int n = std::snprintf(nullptr, 0, format, argument.c_str());
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, argument.c_str());
    text.pop_back();
    return text;
}

// Walks each folder of a comma-separated list with one visitor, so the record of written files
// spans the whole list.
void EncodeFileSet(FileSystem& fs, const EncodeFunction& encode, const std::string& inputDirectory,
                   const std::string& inputPattern, const std::string& input, const std::string& output,
                   const std::string& outputDirectory, bool inPlace, bool sameDirectory, bool recurse,
                   const std::string& customHeader, const std::string& version) {
    if (fs.Find(input).empty()) throw EncoderFailure{messages::kInFileInvalid};
    TemplateEncodeVisitor visitor(fs, encode, input, output, outputDirectory, inPlace, sameDirectory, customHeader,
                                  version);
    visitor.Begin();
    std::size_t start = 0;
    // "a,b" has size 3: start goes from 0 to 2 to 4 and the loop ends. Empty entries, as in
    // "a,,b", are passed over.
    while (start <= inputDirectory.size()) {
        std::size_t comma = inputDirectory.find(',', start);
        if (comma == std::string::npos) comma = inputDirectory.size();
        std::string directory = inputDirectory.substr(start, comma - start);
        start = comma + 1;
        if (directory.empty()) continue;
        if (!visitor.AcceptTopDirectory(directory)) continue;
        // A false result ends the whole list, not just this folder, but End is still called. An
        // EncoderFailure thrown by the visitor skips End.
        if (!WalkDirectory(fs, visitor, inputPattern, directory, 0, recurse)) break;
    }
    visitor.End();
}

// The order matters: nothing is encoded until the command line, the pass phrase, the paths and the
// user's consent have all been settled.
int Run(const std::vector<std::string>& arguments, const EncoderEnvironment& env) {
    FileSystem& fs = env.fs;
    EncoderCommandLineInfo info;
    try {
        ParseCommandLine(arguments, info);
    } catch (const CommandLineError& e) {
        throw EncoderFailure{e.text};
    }
    if (info.argumentCount == 0 || !info.versionGiven) {
        env.messages.Show(MessageKind::Information, messages::kUsage);
        return 1;
    }
    PassPhraseLookup lookup;
    EncodeFunction encode = env.makeEncoder(lookup);
    // lookup was filled by makeEncoder, so it is read only after that call.
    if (!encode) throw EncoderFailure{Format(PassPhraseProblemText(lookup.problem), lookup.where)};

    std::string input = info.inputPath;
    std::string output = info.outputPath;
    bool inPlace = !info.outputGiven;
    if (info.outputGiven) {
        // An existing folder "C:\out" becomes "C:\out\*.*", which keeps each input's name. A last
        // part without a dot that is no folder is refused, so a mistyped folder does not become a
        // file name.
        if (IsDirectory(output, fs)) {
            output = JoinPath(output, "*.*");
        } else if (LastPart(output).find('.') == std::string::npos) {
            throw EncoderFailure{Format(messages::kOutFileInvalid, output)};
        }
    } else {
        output = input;
    }
    // Must precede DirectoryPart, which would give an empty folder for a bare name such as
    // "a.htm".
    input = MakeAbsolute(input, fs);
    output = MakeAbsolute(output, fs);

    std::string inputDirectory = DirectoryPart(input, fs);
    std::string outputDirectory = DirectoryPart(output, fs);
    bool sameDirectory = SamePath(inputDirectory, outputDirectory);
    // A directory given as input stands for every file in it, whatever dots its path holds.
    std::string inputPattern = IsDirectory(input, fs) ? "*.*" : FilePattern(input);
    std::string outputPattern = FilePattern(output);
    bool wildcard = HasWildcard(inputPattern, outputPattern);

    // Asks before sources may be overwritten: both folders are the same, and either a whole set is
    // meant or input and output are one text. The quiet option skips the question; declining
    // returns 1 without an error message.
    if (sameDirectory && !info.quiet && (wildcard || input == output)) {
        if (!env.messages.Show(MessageKind::Confirm, messages::kInPlaceWarning)) return 1;
    }
    if (fs.Find(input).empty()) throw EncoderFailure{Format(messages::kFileDoesNotExist, input)};

    // Recursion takes the walk even for a plain file name, since that name may occur in subfolders
    // too.
    if (wildcard || info.recurse) {
        EncodeFileSet(fs, encode, inputDirectory, inputPattern, input, output, outputDirectory, inPlace,
                      sameDirectory, info.recurse, info.customHeader, info.version);
    } else if (encode(input, output, info.customHeader, info.version) == 0) {
        throw EncoderFailure{messages::kCouldNotEncrypt};
    }
    return 0;
}

}  // namespace

// Catches EncoderFailure only; an exception of another type passes on to the caller.
int RunEncoder(const std::vector<std::string>& arguments, const EncoderEnvironment& env) {
    try {
        return Run(arguments, env);
    } catch (const EncoderFailure& failure) {
        env.messages.Show(MessageKind::Error, failure.text);
        return 1;
    }
}

// currentOutputDirectory_ copies the member outputDirectory_, not the parameter, which has been
// moved from by then. This relies on outputDirectory_ being declared earlier in the class, because
// members are initialised in declaration order.
TemplateEncodeVisitor::TemplateEncodeVisitor(FileSystem& fs, EncodeFunction encode, std::string input,
                                             std::string output, std::string outputDirectory, bool inPlace,
                                             bool sameDirectory, std::string customHeader, std::string version)
    : fs_(fs),
      encode_(std::move(encode)),
      input_(std::move(input)),
      output_(std::move(output)),
      outputDirectory_(std::move(outputDirectory)),
      inPlace_(inPlace),
      sameDirectory_(sameDirectory),
      currentOutputDirectory_(outputDirectory_),
      customHeader_(std::move(customHeader)),
      version_(std::move(version)) {}

// Resets the base and the output folder for each top folder, so that nothing carries over from the
// previous one in the list.
bool TemplateEncodeVisitor::AcceptTopDirectory(const std::string& directory) {
    inputBaseDirectory_ = WithoutTrailingBackslash(directory);
    currentOutputDirectory_ = sameDirectory_ ? directory : outputDirectory_;
    return true;
}

bool TemplateEncodeVisitor::EnterSubdirectory(const std::string& path, int) {
    if (sameDirectory_) {
        currentOutputDirectory_ = path;
        return true;
    }
    // Mirrors the input tree: with base "C:\in" and output "C:\out", "C:\in\sub\x" leaves "\sub\x"
    // and becomes "C:\out\sub\x". The min keeps substr from throwing when path is shorter than the
    // base.
    std::string below = path.substr(std::min(path.size(), inputBaseDirectory_.size()));
    if (!below.empty() && below.front() == '\\') below.erase(0, 1);
    currentOutputDirectory_ = JoinPath(outputDirectory_, below);
    fs_.MakeDirectory(currentOutputDirectory_);
    return true;
}

// Keeps the walk out of an output folder that lies inside the input tree, where it would take
// results for sources. FullPath makes different spellings of the folder compare equal.
bool TemplateEncodeVisitor::SkipSubdirectory(const std::string& path) const {
    return !sameDirectory_ && FullPath(path, fs_) == FullPath(outputDirectory_, fs_);
}

bool TemplateEncodeVisitor::HandleFile(const std::string& directory, const FoundEntry& entry, int) {
    if (entry.isDirectory || entry.name == "." || entry.name == "..") return true;
    // The name is appended without a separator, so directory must already end with one.
    std::string filePath = directory + entry.name;
    // With "*.enc" in the same folder, "a.txt" yields "a.txt.enc"; if the walk reaches that file
    // later, it is passed over. In place, a folder listed twice is likewise encoded once.
    if (written_.count(FullPath(filePath, fs_)) != 0) return true;
    std::string outputPath =
        inPlace_ ? filePath
                 : MapOutputName(output_, filePath, entry.name, sameDirectory_ ? directory : currentOutputDirectory_);
    // One output name for several inputs is written again for each of them.
    if (encode_(filePath, outputPath, customHeader_, version_) == 0) throw EncoderFailure{messages::kCouldNotEncrypt};
    // Recorded only after the encoder reported success.
    written_.insert(FullPath(outputPath, fs_));
    return true;
}

}  // namespace zq::protect
