#include "registration_cleanup.h"

#include <zq/ascii.h>
#include <zq/bridge_registry.h>
#include <zq/registry_key.h>

#include <string>
#include <vector>

namespace typelibbinder {

namespace {

constexpr DWORD nameSize = 256;         // subkey names and the 256-byte reads
constexpr DWORD descriptionSize = 1024;  // descriptions of classes and libraries

// The default value of a key into a zero-filled buffer of the reader's size.
bool readDefault(HKEY root, const std::string& path, DWORD size, std::string& out) {
    std::vector<char> buffer(size, '\0');
    LONG length = static_cast<LONG>(size);
    if (RegQueryValueA(root, path.c_str(), buffer.data(), &length) != ERROR_SUCCESS) return false;
    out.assign(buffer.data());
    return true;
}

bool opens(const std::string& path) {
    zq::UniqueHkey key;
    return RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// After a subkey was deleted the same index holds the next one; a subkey that stays is
// passed, so a delete that fails never makes the walk loop. A subkey that cannot be
// opened or read is passed too: the walk goes on to the registrations after it.
enum class Next { SameIndex, NextIndex };

// Walks the subkeys of HKCR\<parent> by index.
template <typename Examine>
void scan(const char* parent, Examine examine) {
    zq::UniqueHkey keys;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, parent, 0, KEY_READ, keys.put()) != ERROR_SUCCESS) return;
    char name[nameSize];
    for (DWORD i = 0; RegEnumKeyA(keys.get(), i, name, sizeof name) == ERROR_SUCCESS;) {
        if (examine(std::string(parent) + "\\" + name, std::string(name)) == Next::NextIndex) ++i;
    }
}

// A bridge type library registered for this file (version 1.0, locale 0, 32-bit entry).
Next examineTypeLibrary(const std::string& key, const std::string& path) {
    if (!opens(key + "\\1.0\\0\\win32")) return Next::NextIndex;
    std::string file;
    if (!readDefault(HKEY_CLASSES_ROOT, key + "\\1.0\\0\\win32", nameSize, file)) return Next::NextIndex;
    if (!path.empty() && !zq::equalsNoCase(file, path)) return Next::NextIndex;
    std::string description;
    if (!opens(key + "\\1.0") || !readDefault(HKEY_CLASSES_ROOT, key + "\\1.0", descriptionSize, description)) {
        return Next::NextIndex;
    }
    if (!zq::bridge::isBridgeTypeLibDescription(description)) return Next::NextIndex;
    return zq::deleteKeyTree(HKEY_CLASSES_ROOT, key) == ERROR_SUCCESS ? Next::SameIndex : Next::NextIndex;
}

// Whether a ProgID names this class. A ProgID is removed only then: a class's ProgId
// value that names some other key of HKEY_CLASSES_ROOT ("CLSID", a path) never takes
// that key with it.
bool progIdNames(const std::string& progId, const std::string& classId) {
    std::string named;
    return progId.find('\\') == std::string::npos &&
           readDefault(HKEY_CLASSES_ROOT, progId + "\\CLSID", nameSize, named) && zq::equalsNoCase(named, classId);
}

void removeProgIdOf(const std::string& progId, const std::string& classId) {
    if (progIdNames(progId, classId)) zq::deleteKeyTree(HKEY_CLASSES_ROOT, progId);
}

// A ProgID the registration wrote for this class: it names the class and its
// description is a bridge class's.
bool isBridgeProgIdOf(const std::string& progId, const std::string& classId) {
    std::string description;
    return progIdNames(progId, classId) && readDefault(HKEY_CLASSES_ROOT, progId, descriptionSize, description) &&
           zq::bridge::isBridgeClassDescription(description);
}

// A bridge class of this file's coclasses (or any bridge class, when path is empty).
Next examineClass(const std::string& key, const std::string& classId, const std::string& path) {
    if (opens(key + "\\TypeLib")) {
        std::string library;
        if (!readDefault(HKEY_CLASSES_ROOT, key + "\\TypeLib", nameSize, library)) return Next::NextIndex;
        if (!path.empty() && !zq::equalsNoCase(library, path)) return Next::NextIndex;
    } else if (!path.empty()) {
        return Next::NextIndex;
    }
    std::string description;
    if (!opens(key) || !readDefault(HKEY_CLASSES_ROOT, key, descriptionSize, description)) return Next::NextIndex;
    std::string progId;
    const bool hasProgId = readDefault(HKEY_CLASSES_ROOT, key + "\\ProgId", nameSize, progId) && !progId.empty();
    // A coclass whose help string does not say it is a Java class was registered with
    // that help string as its description: its ProgID shows it is the bridge's.
    if (!zq::bridge::isBridgeClassDescription(description) && !(hasProgId && isBridgeProgIdOf(progId, classId))) {
        return Next::NextIndex;
    }
    if (hasProgId) {
        removeProgIdOf(progId, classId);
        removeProgIdOf(progId + ".1", classId);
    }
    LONG removed = zq::deleteKeyTree(HKEY_CLASSES_ROOT, key);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, zq::bridge::clsidMappingPath(classId).c_str());
    return removed == ERROR_SUCCESS ? Next::SameIndex : Next::NextIndex;
}

}  // namespace

void removeBridgeRegistrations(const std::string& path) {
    scan("TypeLib", [&](const std::string& key, const std::string&) { return examineTypeLibrary(key, path); });
    scan("CLSID", [&](const std::string& key, const std::string& name) { return examineClass(key, name, path); });
}

}  // namespace typelibbinder
