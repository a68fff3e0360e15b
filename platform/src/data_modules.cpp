// PE resource libraries mapped as data. The image is laid out as the Windows loader
// would (sections at their virtual addresses), so every RVA in the resource tree is an
// offset into one buffer and every read is checked against its size.
#include "data_modules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zqplat::detail {
namespace {

// Loading resolves the path, reuses a module already mapped from it, or reads the file, lays out
// its image and enters it in a shared map. The handle given out is the address of the map's
// DataModule, so later calls recognise their own modules by looking for that address. String
// lookup then walks the resource tree inside the image: type, block, language, data. One mutex
// guards the map and the reference counts, and the exported functions that take a path or handle
// hold it for their whole run.
constexpr uint32_t kMaxImageSize = 256u << 20;  // a resource library is far smaller
constexpr uint32_t kMaxAlignment = 64u << 10;
constexpr uint32_t kResourceDirectory = 2;

// The map owns each module. The path is also its key there, so it must not change while the module
// is listed.
struct DataModule {
    std::string path;
    std::vector<uint8_t> image;
    // Both stay 0 when the image has no resource directory; findString then reports no string,
    // though the load itself succeeds.
    uint32_t resourceRva = 0;
    uint32_t resourceSize = 0;
    int references = 1;
};

std::mutex modulesMutex;
std::map<std::string, DataModule*>& byPath() {
    static std::map<std::string, DataModule*> modules;
    return modules;
}

// Compares addresses and never follows the handle, so a handle from elsewhere can be asked about.
// The caller must hold modulesMutex.
DataModule* find(HMODULE module) {
    for (auto& [path, m] : byPath())
        if (reinterpret_cast<HMODULE>(m) == module) return m;
    return nullptr;
}

template <typename T>
bool readAt(const std::vector<uint8_t>& bytes, size_t offset, T* value) {
    // The offset is tested first so that the subtraction cannot wrap. With 10 bytes, a 4-byte read
    // at 6 passes and one at 7 fails.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    // Copied rather than cast, because fields may lie at addresses not aligned for T.
    std::memcpy(value, bytes.data() + offset, sizeof(T));
    return true;
}

bool startsWithMz(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char magic[2] = {};
    bool mz = read(fd, magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    close(fd);
    return mz;
}

bool readFile(const char* path, std::vector<uint8_t>* bytes) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Only regular files have a size to rely on here, and the limit applies before the buffer is
    // allocated.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kMaxImageSize);
    if (ok) {
        bytes->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // One read may return fewer bytes than asked. An early end or an error leaves done short
        // of the size, which fails the whole call.
        while (done < bytes->size()) {
            ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ok = done == bytes->size();
    }
    close(fd);
    return ok;
}

// Lays out the image of a PE file; false when the headers do not describe a sound image.
bool layOut(const std::vector<uint8_t>& file, DataModule* m) {
    uint32_t peOffset = 0, signature = 0;
    uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (!readAt(file, 0x3c, &peOffset) || !readAt(file, peOffset, &signature) || signature != 0x00004550)
        return false;
    // Offsets are widened to size_t so that sums with values taken from the file do not wrap at 32
    // bits.
    size_t coff = size_t{peOffset} + 4;
    size_t optional = coff + 20;
    if (!readAt(file, coff + 2, &sectionCount) || !readAt(file, coff + 16, &optionalSize) ||
        !readAt(file, optional, &magic))
        return false;
    size_t directories = 0, countField = 0;
    // PE32 (0x10b) and PE32+ (0x20b) place the directory table 16 bytes apart; the alignment and
    // size fields read below sit at the same offsets in both.
    if (magic == 0x10b) {
        countField = optional + 92;
        directories = optional + 96;
    } else if (magic == 0x20b) {
        countField = optional + 108;
        directories = optional + 112;
    } else {
        return false;
    }
    uint32_t imageSize = 0, headersSize = 0, directoryCount = 0, alignment = 0;
    if (!readAt(file, optional + 32, &alignment) || !readAt(file, optional + 56, &imageSize) ||
        !readAt(file, optional + 60, &headersSize) || !readAt(file, countField, &directoryCount) || imageSize == 0 ||
        imageSize > kMaxImageSize || headersSize > file.size() || alignment == 0 || alignment > kMaxAlignment ||
        (alignment & (alignment - 1)) != 0)
        return false;

    struct Section {
        uint32_t virtualAddress, rawOffset, length;
    };
    // Sections are only collected in the loop; copying waits until every range and the total size
    // have been checked.
    std::vector<Section> placed;
    // Rounds up to a multiple of the alignment: with 0x1000, 0x400 becomes 0x1000 and 0x1200
    // becomes 0x2000. The sum is 64-bit, so a large length does not wrap.
    auto aligned = [alignment](uint64_t n) { return (n + alignment - 1) / alignment * alignment; };
    // What the file can fill: its headers and each section's data, each to the alignment.
    uint64_t fillable = aligned(headersSize);
    size_t sections = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        size_t header = sections + size_t{i} * 40;
        uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0;
        if (!readAt(file, header + 8, &virtualSize) || !readAt(file, header + 12, &virtualAddress) ||
            !readAt(file, header + 16, &rawSize) || !readAt(file, header + 20, &rawOffset))
            return false;
        // Raw data is usually padded, so the smaller size counts: raw 0x200 with virtual 0x1a4
        // copies 0x1a4 bytes. A virtual size of 0 means the raw size is used.
        uint32_t length = std::min(rawSize, virtualSize != 0 ? virtualSize : rawSize);
        if (length == 0) continue;
        // Both the source range in the file and the target range in the image must fit; the copies
        // below rely on this.
        if (rawOffset > file.size() || file.size() - rawOffset < length || virtualAddress > imageSize ||
            imageSize - virtualAddress < length)
            return false;
        fillable += aligned(length);
        placed.push_back({virtualAddress, rawOffset, length});
    }
    // An image that claims more is refused before anything is allocated for it.
    if (imageSize > fillable) return false;
    // Zero filling covers the gaps between sections and the tail of a section longer in memory
    // than in the file.
    m->image.assign(imageSize, 0);
    std::memcpy(m->image.data(), file.data(), std::min<size_t>(headersSize, imageSize));
    for (const Section& section : placed)
        std::memcpy(m->image.data() + section.virtualAddress, file.data() + section.rawOffset, section.length);
    if (directoryCount > kResourceDirectory) {
        // Each directory entry is 8 bytes, an RVA followed by a size.
        size_t entry = directories + kResourceDirectory * 8;
        if (!readAt(file, entry, &m->resourceRva) || !readAt(file, entry + 4, &m->resourceSize)) return false;
        // After this, the resource range lies wholly inside the image.
        if (m->resourceRva > imageSize || imageSize - m->resourceRva < m->resourceSize) return false;
    }
    return true;
}

// One level of the resource tree: the entry with the given id, as its offset field.
struct DirEntry {
    uint32_t id;
    uint32_t offset;
};

// Offsets in the tree count from the start of the resource directory, not of the image. A
// directory that cannot be read gives an empty list, and a truncated one gives the entries that
// could be read.
std::vector<DirEntry> entriesOf(const DataModule& m, uint32_t directory) {
    std::vector<DirEntry> out;
    uint16_t named = 0, ids = 0;
    size_t base = size_t{m.resourceRva} + directory;
    if (directory >= m.resourceSize || !readAt(m.image, base + 12, &named) || !readAt(m.image, base + 14, &ids))
        return out;
    // Named entries come first, then numbered ones, in a single array of 8-byte entries after the
    // 16-byte header.
    for (uint32_t i = 0; i < uint32_t{named} + ids; ++i) {
        DirEntry e{};
        if (!readAt(m.image, base + 16 + size_t{i} * 8, &e.id) || !readAt(m.image, base + 20 + size_t{i} * 8, &e.offset))
            break;
        if (i >= named) out.push_back(e);  // string tables are found by number only
    }
    return out;
}

std::optional<uint32_t> subdirectory(const DataModule& m, uint32_t directory, uint32_t id) {
    // The high bit of an offset marks a subdirectory; it is masked off to get the position. A leaf
    // with the same id is passed over.
    for (const DirEntry& e : entriesOf(m, directory))
        if (e.id == id && (e.offset & 0x80000000u)) return e.offset & 0x7fffffffu;
    return std::nullopt;
}

// The language of a string block: the user's own, then its primary language, then neutral,
// then US English, then whatever the library has.
std::optional<uint32_t> pickLanguage(const DataModule& m, uint32_t directory) {
    std::vector<DirEntry> languages = entriesOf(m, directory);
    if (languages.empty()) return std::nullopt;
    LANGID user = GetUserDefaultLangID();
    // Only leaves count here, and the first match in directory order wins, so each later call is a
    // weaker fallback.
    auto leafWhere = [&](auto match) -> std::optional<uint32_t> {
        for (const DirEntry& e : languages)
            if (!(e.offset & 0x80000000u) && match(static_cast<LANGID>(e.id))) return e.offset;
        return std::nullopt;
    };
    if (auto e = leafWhere([&](LANGID l) { return l == user; })) return e;
    if (auto e = leafWhere([&](LANGID l) { return PRIMARYLANGID(l) == PRIMARYLANGID(user); })) return e;
    if (auto e = leafWhere([](LANGID l) { return PRIMARYLANGID(l) == LANG_NEUTRAL; })) return e;
    if (auto e = leafWhere([](LANGID l) { return l == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US); })) return e;
    return leafWhere([](LANGID) { return true; });
}

}  // namespace

DataLoad loadDataModule(const char* path, HMODULE* module) {
    char resolved[PATH_MAX];
    // Resolving links and relative parts gives one key per file, so two spellings of a path share
    // one module. An absent file fails here.
    if (realpath(path, resolved) == nullptr) return DataLoad::NotPe;
    std::lock_guard<std::mutex> lock(modulesMutex);
    if (auto it = byPath().find(resolved); it != byPath().end()) {
        ++it->second->references;
        *module = reinterpret_cast<HMODULE>(it->second);
        return DataLoad::Loaded;
    }
    // Only a PE file is read whole: a native library (a JVM's is 20 MB) goes to the loader.
    if (!startsWithMz(resolved)) return DataLoad::NotPe;
    std::vector<uint8_t> file;
    // The file was opened anew since the first look, so its opening bytes are checked again.
    if (!readFile(resolved, &file) || file.size() < 2 || file[0] != 'M' || file[1] != 'Z') return DataLoad::NotPe;
    auto m = std::make_unique<DataModule>();
    m->path = resolved;
    if (!layOut(file, m.get())) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return DataLoad::Failed;
    }
    *module = reinterpret_cast<HMODULE>(m.get());
    // Ownership passes to the map; until here the unique_ptr frees the module on a failed layout.
    byPath()[resolved] = m.release();
    return DataLoad::Loaded;
}

bool isDataModule(HMODULE module) {
    std::lock_guard<std::mutex> lock(modulesMutex);
    return find(module) != nullptr;
}

// Dropping the last reference destroys the image, and with it the memory that any StringResource
// from this module points to.
bool freeDataModule(HMODULE module) {
    std::lock_guard<std::mutex> lock(modulesMutex);
    DataModule* m = find(module);
    if (m == nullptr) return false;
    if (--m->references == 0) {
        byPath().erase(m->path);
        delete m;
    }
    return true;
}

std::optional<std::string> dataModulePath(HMODULE module) {
    std::lock_guard<std::mutex> lock(modulesMutex);
    DataModule* m = find(module);
    if (m == nullptr) return std::nullopt;
    return m->path;
}

std::u16string StringResource::text() const {
    std::u16string out(length, u'\0');
    std::memcpy(out.data(), at, length * sizeof(char16_t));
    return out;
}

std::optional<StringResource> findString(HMODULE module, UINT id) {
    std::lock_guard<std::mutex> lock(modulesMutex);
    DataModule* m = find(module);
    if (m == nullptr || m->resourceSize == 0) return std::nullopt;
    // Strings live in blocks of sixteen: block (id / 16) + 1 holds them as counted UTF-16.
    auto types = subdirectory(*m, 0, RT_STRING);
    if (!types) return std::nullopt;
    // For id 37 the block is 37 / 16 + 1 = 3, and the string is entry 37 & 15 = 5 within it.
    auto block = subdirectory(*m, *types, (id >> 4) + 1);
    if (!block) return std::nullopt;
    auto leaf = pickLanguage(*m, *block);
    if (!leaf) return std::nullopt;
    uint32_t dataRva = 0, dataSize = 0;
    // The leaf's offset counts from the resource directory, but the data address stored in it is
    // an RVA from the start of the image.
    size_t leafAt = size_t{m->resourceRva} + *leaf;
    if (!readAt(m->image, leafAt, &dataRva) || !readAt(m->image, leafAt + 4, &dataSize)) return std::nullopt;
    if (dataRva > m->image.size() || m->image.size() - dataRva < dataSize) return std::nullopt;
    size_t at = dataRva, end = size_t{dataRva} + dataSize;
    // Entries have no index, so those before the wanted one are stepped over by their lengths. at
    // never passes end, which keeps end - at from wrapping.
    for (UINT i = 0; i < 16; ++i) {
        uint16_t length = 0;
        if (end - at < 2 || !readAt(m->image, at, &length)) return std::nullopt;
        at += 2;
        if ((end - at) / 2 < length) return std::nullopt;
        if (i == (id & 15)) {
            if (length == 0) return std::nullopt;
            // The image stays put until the module is freed, as on Windows.
            return StringResource{m->image.data() + at, length};
        }
        at += size_t{length} * 2;
    }
    return std::nullopt;
}

}  // namespace zqplat::detail
