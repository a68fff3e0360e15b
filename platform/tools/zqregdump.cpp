// zqregdump: prints the Linux registry file as text, through the platform layer's own
// registry functions (the file holds names and data hex-encoded).
//   zqregdump [file [key]]   file: the store (default $ZQ_REGISTRY, else ~/.zq-registry);
//                            key: ROOT\path to print one tree (HKLM, HKCU, HKCR or the long names)
#include <windows.h>

#include <zq/ascii.h>
#include <zq/registry_text.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Root {
    const char* name;
    const char* shortName;
    HKEY key;
};

const Root kRoots[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
};

// The whole tree below a root, each key with the root's name in front. False when the
// store cannot be read (a damaged file is refused by the layer).
bool printRoot(const Root& root, const std::string& path) {
    std::string text;
    if (!path.empty()) {
        zq::appendRegistryText(root.key, path, text);
    } else {
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD length = sizeof name;
            LONG rc = RegEnumKeyExA(root.key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) {
                std::fprintf(stderr, "zqregdump: %s cannot be read (error %ld)\n", root.name, static_cast<long>(rc));
                return false;
            }
            zq::appendRegistryText(root.key, std::string(name, length), text);
        }
    }
    std::string prefix = std::string("[") + root.name + "\\";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        std::printf("%s\n", line.rfind("[", 0) == 0 ? (prefix + line.substr(1)).c_str() : line.c_str());
        at = end + 1;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 || (argc > 1 && std::string(argv[1]) == "--help")) {
        std::fprintf(stderr, "usage: zqregdump [registry file [ROOT\\key]]\n");
        return 2;
    }
    if (argc > 1) {
        FILE* f = std::fopen(argv[1], "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "zqregdump: the registry file %s cannot be read\n", argv[1]);
            return 1;
        }
        std::fclose(f);
        setenv("ZQ_REGISTRY", argv[1], 1);
    }
    if (argc < 3) {
        // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes: printed there.
        return printRoot(kRoots[0], "") && printRoot(kRoots[1], "") ? 0 : 1;
    }
    std::string key = argv[2];
    std::string rootName = key.substr(0, key.find('\\'));
    std::string path = rootName.size() < key.size() ? key.substr(rootName.size() + 1) : std::string();
    for (const Root& root : kRoots) {
        if (zq::equalsNoCase(rootName, root.name) || zq::equalsNoCase(rootName, root.shortName)) {
            if (!path.empty() && !zq::registryKeyExists(root.key, path)) {
                std::fprintf(stderr, "zqregdump: there is no key %s\n", key.c_str());
                return 1;
            }
            return printRoot(root, path) ? 0 : 1;
        }
    }
    std::fprintf(stderr, "zqregdump: %s does not begin with HKLM, HKCU or HKCR\n", key.c_str());
    return 2;
}
