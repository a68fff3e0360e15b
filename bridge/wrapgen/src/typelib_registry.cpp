#include "wrapgen/typelib_registry.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "wrapgen/options.h"
#include "wrapgen/text.h"
#include "wrapgen/typeinfo_blocks.h"
#include "zq/bstr.h"

namespace wrapgen {

struct TypelibRegistryContents {
    std::vector<std::string> list;
    std::vector<std::string> listKeys;  // the LIBID of each list entry
    std::unordered_map<std::string, std::string> packages;
    std::unordered_map<std::string, std::string> outputDirs;
    std::unordered_map<std::string, std::string> paths;
};

namespace {

struct Registry : TypelibRegistryContents {
    TypelibPrompt* prompt = nullptr;
    bool interactive = false;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string lookup(const std::unordered_map<std::string, std::string>& map, const std::string& key, bool* found) {
    const auto it = map.find(key);
    if (found != nullptr) *found = it != map.end();
    return it != map.end() ? it->second : std::string();
}

// Opens and registers the library at path; its LIBID text, empty on any failure.
std::string openAndRegister(const std::string& path, zq::ComPtr<ITypeLib>& lib) {
    const std::basic_string<OLECHAR> wide = toUtf16(path);
    if (path.empty() || FAILED(LoadTypeLib(wide.c_str(), lib.put()))) return {};
    // Every library named to the generator is registered on the machine; a registration the
    // user may not make is no reason to stop.
    RegisterTypeLib(lib.get(), const_cast<OLECHAR*>(wide.c_str()), nullptr);
    const LibAttr attr = libAttr(lib.get());
    return attr ? guidText(attr->guid) : std::string();
}

std::string keyOrThrow(const std::string& path, zq::ComPtr<ITypeLib>* opened) {
    // A library given its package and its folder is opened and registered once.
    for (const auto& [known, knownPath] : registry().paths) {
        if (knownPath == path) return known;
    }
    zq::ComPtr<ITypeLib> lib;
    std::string key = openAndRegister(path, lib);
    if (key.empty()) throw TypelibError{kTypelibOpenFailed, path};
    if (opened != nullptr) *opened = std::move(lib);
    return key;
}

void nameLibrary(const std::string& path, const std::string& key) {
    Registry& r = registry();
    // A library is new while neither map knows its key, so this must run before the caller stores
    // its value; the other way round it would never be listed. The list keeps the first path
    // given, paths the latest.
    if (!r.packages.count(key) && !r.outputDirs.count(key)) {
        r.list.push_back(path);
        r.listKeys.push_back(key);
    }
    r.paths[key] = path;
}

}  // namespace

std::string guidText(const GUID& g) {
    // The text takes 36 characters and a terminator, in lower case and without braces, such as
    // 00020430-0000-0000-c000-000000000046. Map keys and registry subkeys use this form.
    char text[40];
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::string GetTypelibKey(const std::string& path) {
    zq::ComPtr<ITypeLib> lib;
    return openAndRegister(path, lib);
}

void AddTypelibPackage(const std::string& path, const std::string& package, zq::ComPtr<ITypeLib>* opened) {
    const std::string key = keyOrThrow(path, opened);
    nameLibrary(path, key);
    registry().packages[key] = package;
}

void AddTypelibOutputDir(const std::string& path, const std::string& outputDir) {
    if (outputDir.empty()) return;
    const std::string key = keyOrThrow(path, nullptr);
    nameLibrary(path, key);
    registry().outputDirs[key] = outputDir;
}

void GetMainOutput(std::string& package, std::string& outputDir) {
    // In list order, not the hash map's, so that every run over the same libraries agrees.
    const Registry& r = registry();
    // Libraries with only a package are passed over: if A has no folder but B and C do, B decides.
    // If none has one, both arguments stay unchanged.
    for (const std::string& key : r.listKeys) {
        const auto dir = r.outputDirs.find(key);
        if (dir == r.outputDirs.end()) continue;
        outputDir = dir->second;
        package = lookup(r.packages, key, nullptr);
        return;
    }
}

std::string ResolveExternalPackage(ITypeLib* typeLib, bool& mapped) {
    mapped = false;
    Registry& r = registry();
    const LibAttr attr = libAttr(typeLib);
    if (!attr) return {};
    const std::string libid = guidText(attr->guid);
    bool known = false;
    std::string package = lookup(r.packages, libid, &known);
    if (known) {
        mapped = true;
        return package;
    }
    // The registered path only matters for the prompt; asked after the map, as every type of a
    // mapped library passes here.
    zq::Bstr registered;
    if (FAILED(QueryPathOfRegTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                                     registered.put()))) {
        registered.reset();
    }
    const std::string path = toUtf8(registered.get());
    if (path.empty() || r.prompt == nullptr || !r.interactive || !processOptions().flags[kPromptForTypelib]) return {};
    std::string answer = r.prompt->ProfilePackage(libid);
    if (!r.prompt->Ask(path, answer)) answer.clear();
    r.prompt->SetProfilePackage(libid, answer);
    r.packages[libid] = answer;
    mapped = !answer.empty();
    return mapped ? answer : std::string();
}

const std::vector<std::string>& GetTypelibList() { return registry().list; }
std::string GetTypelibPackage(const std::string& libid, bool* found) { return lookup(registry().packages, libid, found); }
std::string GetTypelibOutputDir(const std::string& libid) { return lookup(registry().outputDirs, libid, nullptr); }
std::string GetTypelibPath(const std::string& libid) { return lookup(registry().paths, libid, nullptr); }
// Only the pointer is kept, so the prompt must outlive its use here or be replaced by null first.
void SetTypelibPrompt(TypelibPrompt* prompt) { registry().prompt = prompt; }
void SetInteractive(bool on) { registry().interactive = on; }
bool IsInteractive() { return registry().interactive; }
void ResetTypelibRegistry() { registry() = Registry{}; }

std::shared_ptr<TypelibRegistryContents> NewTypelibRegistryContents() {
    return std::make_shared<TypelibRegistryContents>();
}

void SwapTypelibRegistry(TypelibRegistryContents& other) {
    std::swap(static_cast<TypelibRegistryContents&>(registry()), other);
}

}  // namespace wrapgen
