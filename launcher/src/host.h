// The launcher's one seam towards the host system: path and list separators, where a
// Java runtime keeps its files, and the few file, environment and console calls whose
// form differs between Windows and the Linux build.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zq::launcher::host {

#ifdef _WIN32
inline constexpr char kDirSep = '\\';
inline constexpr char kListSep = ';';
inline constexpr const char* kLibrarySearchVariable = "PATH";  // where a JVM finds native libraries
#else
inline constexpr char kDirSep = '/';
inline constexpr char kListSep = ':';
inline constexpr const char* kLibrarySearchVariable = "LD_LIBRARY_PATH";
#endif

// Text for a debugger; dropped when none listens.
void debugOutput(const std::string& text);

bool pathExists(const std::string& path);
// The file's bytes as they are on disk, or nothing when it cannot be opened.
std::optional<std::string> readFile(const std::string& path);
enum class Access { Readable, Denied, Missing };
Access readAccess(const std::string& path);
// Names of the entries of a folder whose names end in ".<extension>" (letter case ignored,
// as Windows matches "*.jar"), in the order the file system lists them.
std::vector<std::string> filesWithExtension(const std::string& folder, const std::string& extension);
bool setWorkingFolder(const std::string& path);
// This program's full path, or empty.
std::string executablePath();

std::optional<std::string> environment(const char* name);
void putEnvironment(const std::string& name, const std::string& value);

// A Java runtime's files: the JVM library of a kind, its jvm.cfg candidates (the
// architecture's own first), and a file whose presence marks a runtime folder.
std::string jvmLibrary(const std::string& runtime, const std::string& kind);
std::vector<std::string> jvmCfgFiles(const std::string& runtime);
std::string runtimeMarker(const std::string& folder);

// Console control events: the handler is asked first and says whether it handled one.
using ConsoleHandler = bool (*)(unsigned long event);
void installConsoleHandler(ConsoleHandler handler);
// Sets the named event when it exists; whether it did.
bool setNamedEvent(const std::string& name);

}  // namespace zq::launcher::host
