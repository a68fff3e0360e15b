// The type libraries of a run, keyed by LIBID: which to load, their Java packages, where their
// files go, and the package of a library nobody named (asked of the user when a prompt is set).
// Process-wide, filled by the front ends, never emptied.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "zq/com_ptr.h"

namespace wrapgen {

constexpr HRESULT kTypelibOpenFailed = static_cast<HRESULT>(0x80022222);

// Thrown by AddTypelibPackage and AddTypelibOutputDir for a library that does not open.
struct TypelibError {
    HRESULT hr;
    std::string path;
};

// What the dialog program gives the registry: its modal package prompt and the application
// profile's last answer per LIBID.
class TypelibPrompt {
public:
    virtual std::string ProfilePackage(const std::string& libid) = 0;
    virtual void SetProfilePackage(const std::string& libid, const std::string& package) = 0;
    // Shows the prompt with the library's path and a suggested package; false when cancelled.
    virtual bool Ask(const std::string& path, std::string& package) = 0;

protected:
    ~TypelibPrompt() = default;
};

// LIBID text of the library at path (registering it on the way); empty on any failure.
std::string GetTypelibKey(const std::string& path);
// Names a library (opening and registering it the first time); with opened, a library this
// call opened is handed over open.
void AddTypelibPackage(const std::string& path, const std::string& package, zq::ComPtr<ITypeLib>* opened = nullptr);
void AddTypelibOutputDir(const std::string& path, const std::string& outputDir);
// The first library in list order that has an output directory, with its package; both
// left as they were when none has.
void GetMainOutput(std::string& package, std::string& outputDir);
std::string ResolveExternalPackage(ITypeLib* typeLib, bool& mapped);

const std::vector<std::string>& GetTypelibList();
// Empty when the LIBID has no entry.
std::string GetTypelibPackage(const std::string& libid, bool* found = nullptr);
std::string GetTypelibOutputDir(const std::string& libid);
std::string GetTypelibPath(const std::string& libid);

void SetTypelibPrompt(TypelibPrompt* prompt);  // not owned; none: never prompt
void SetInteractive(bool on);
bool IsInteractive();

// Empties the registry, for tests that start afresh in one process.
void ResetTypelibRegistry();

// The named libraries as one value (not the prompt or the interactive flag), for a server
// that keeps a set per client and swaps it with the process's around that client's calls.
struct TypelibRegistryContents;
std::shared_ptr<TypelibRegistryContents> NewTypelibRegistryContents();  // empty
void SwapTypelibRegistry(TypelibRegistryContents& other);

// Lower-case GUID text without braces.
std::string guidText(const GUID& guid);

}  // namespace wrapgen
