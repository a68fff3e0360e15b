// The registry store: one file per registry, locked for each call.
//
// The file holds a generation number, the keys (parents before children), the values of
// each key in creation order, names and data hex-encoded, and an end record counting them.
// A file damaged in any way is refused (ERROR_BADDB) and left as it is. A call takes the
// process mutex, then flock on "<file>.lock" (shared to read, exclusive to write), reloads
// the store when the file changed, and a writing call replaces the file whole through a
// rename, so a reader in another process never sees half a store.
#include <windows.h>
#include <zqplat/registry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Root ids are fixed, so parse can recognise both roots in a file and resolve can map the
// predefined handles without a lookup. Other keys are numbered from 3, and 0 means "no key" or "no
// parent".
constexpr uint64_t machineRoot = 1;
constexpr uint64_t userRoot = 2;
constexpr DWORD maxKeyNameLength = 255;
constexpr DWORD maxValueNameLength = 16383;

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct Key {
    uint64_t parent = 0;
    std::string name;
    // Sorted by upper-cased name, which link keeps up. RegEnumKeyExA indexes straight into this
    // vector, so its order is the order a caller sees.
    std::vector<uint64_t> children;  // sorted as Windows enumerates them
    std::vector<Value> values;       // creation order
};

// Folds the 26 ASCII letters and leaves other bytes alone, so the result doesn't depend on the
// locale. Both name equality and sibling order rest on it, so a change here alters which names
// collide.
std::string upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool sameName(const std::string& a, const std::string& b) { return a.size() == b.size() && upper(a) == upper(b); }

// Keeps spaces and line breaks in names or data out of the text format, where fields are split by
// blanks. Empty input becomes "-", as an empty field would vanish when the line is scanned. "Ab"
// becomes "4162".
std::string hex(const std::string& bytes) {
    if (bytes.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The reverse of hex: "-" gives an empty string, while an odd length or a character outside 0-9
// and a-f gives nullopt. Upper-case digits are refused too, since hex never writes them.
std::optional<std::string> unhex(const std::string& text) {
    if (text == "-") return std::string();
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The tree of keys held in memory, joined by ids rather than pointers, with its text form. It does
// no locking and no file access: Session brackets each use and decides when it is loaded and
// saved.
class Store {
public:
    std::map<uint64_t, Key> keys;
    uint64_t generation = 0;
    // The id the next new key gets. It is saved in the header and only grows while a store lives,
    // so the id of a deleted key isn't handed out again and an old handle can't come to mean a
    // different key.
    uint64_t nextId = 0;

    // The content used when no file exists yet. The ids come out the same each time: Software is
    // 3, Classes is 4, the user's Software is 5, and nextId ends at 6.
    void reset() {
        keys.clear();
        generation = 0;
        nextId = 3;
        keys[machineRoot] = Key{0, "HKEY_LOCAL_MACHINE", {}, {}};
        keys[userRoot] = Key{0, "HKEY_CURRENT_USER", {}, {}};
        uint64_t software = addChild(machineRoot, "Software");
        addChild(software, "Classes");
        addChild(userRoot, "Software");
    }

    Key* find(uint64_t id) {
        auto it = keys.find(id);
        return it == keys.end() ? nullptr : &it->second;
    }

    // Finds a direct child ignoring case, or returns 0, which is no key's id. The parent must
    // exist: indexing the map with an unknown id would insert an empty key.
    uint64_t child(uint64_t parent, const std::string& name) {
        for (uint64_t c : keys[parent].children) {
            if (sameName(keys[c].name, name)) return c;
        }
        return 0;
    }

    // The caller checks with child first that the name is free, as nothing here refuses a
    // duplicate. The key goes into the map before link runs, because link reads its name from
    // there.
    uint64_t addChild(uint64_t parent, const std::string& name) {
        uint64_t id = nextId++;
        keys[id] = Key{parent, name, {}, {}};
        link(parent, id);
        return id;
    }

    void link(uint64_t parent, uint64_t id) {
        std::vector<uint64_t>& siblings = keys[parent].children;
        std::string key = upper(keys[id].name);
        // Comparing upper-cased names matters for characters between 'Z' and 'a': "_x" sorts after
        // "zeta" here, whereas a plain byte comparison would put it before.
        auto at = std::lower_bound(siblings.begin(), siblings.end(), key,
                                   [this](uint64_t c, const std::string& k) { return upper(keys[c].name) < k; });
        siblings.insert(at, id);
    }

    // Removes a key with everything below it, children first. Only for keys that have a parent;
    // callers turn roots away beforehand.
    void remove(uint64_t id) {
        Key& key = keys[id];
        // Walks a copy, because each nested call erases its own id from this key's children vector
        // and would upset a loop over the original.
        for (uint64_t c : std::vector<uint64_t>(key.children)) remove(c);
        std::vector<uint64_t>& siblings = keys[key.parent].children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
        // Erased last, since key refers into this map entry and its parent is still needed for the
        // sibling list above.
        keys.erase(id);
    }

    // HKEY_CLASSES_ROOT is an alias for Software\Classes under the machine root, not a third root.
    // Both levels can be deleted like other keys, so either is added again if it is gone.
    uint64_t classesRoot() {
        uint64_t software = child(machineRoot, "Software");
        if (software == 0) software = addChild(machineRoot, "Software");
        uint64_t classes = child(software, "Classes");
        return classes != 0 ? classes : addChild(software, "Classes");
    }

    // Parents before children; the end record's counts tell a whole file from a cut one.
    std::string serialise() {
        std::string out = std::string(kHeader) + " " + std::to_string(generation) + " " + std::to_string(nextId) + "\n";
        size_t keyCount = 0, valueCount = 0;
        // A stack instead of recursion. An id is pushed only once its parent's line has been
        // written, which gives the order parse depends on.
        std::vector<uint64_t> pending = {machineRoot, userRoot};
        while (!pending.empty()) {
            uint64_t id = pending.back();
            pending.pop_back();
            Key& key = keys[id];
            out += "K " + std::to_string(id) + " " + std::to_string(key.parent) + " " + hex(key.name) + "\n";
            ++keyCount;
            for (const Value& v : key.values) {
                out += "V " + std::to_string(id) + " " + std::to_string(v.type) + " " + hex(v.name) + " " +
                       hex(v.data) + "\n";
                ++valueCount;
            }
            // Pushed in reverse so that the first child is popped first and siblings are written
            // in their sorted order.
            pending.insert(pending.end(), key.children.rbegin(), key.children.rend());
        }
        return out + "E " + std::to_string(keyCount) + " " + std::to_string(valueCount) + "\n";
    }

    // False for any damage: the caller then refuses the store and never writes it back.
    // Ids are unique and non-zero, below the next id; the two roots appear once each and
    // only they have no parent; a parent is a key read before; siblings and the values of
    // a key differ in name ignoring case; the end record closes the file. Files of the
    // first version had no end record.
    bool parse(const std::string& text) {
        // Parsing fills this object directly, so a failure leaves it partly filled. The caller has
        // to treat the store as not loaded after a false result.
        keys.clear();
        size_t pos = 0;
        unsigned version = 0;
        bool ended = false;
        size_t keyCount = 0, valueCount = 0;
        uint64_t highest = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            // Each line needs its line break, so a file cut in the middle of its last line fails
            // here. Anything after the end record fails as well.
            if (end == std::string::npos || ended) return false;
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            char kind[8] = {};
            if (version == 0) {
                unsigned long long gen = 0, next = 0;
                if (!readHeader(line.c_str(), version, gen, next)) return false;
                generation = gen;
                nextId = next;
                continue;
            }
            unsigned long long id = 0, other = 0, keysSeen = 0, valuesSeen = 0;
            // Each buffer is as long as the whole line plus a terminator, so the unbounded %s
            // conversions below can't overrun however long a value is.
            std::vector<char> nameField(line.size() + 1), dataField(line.size() + 1);
            char* name = nameField.data();
            char* data = dataField.data();
            if (std::sscanf(line.c_str(), "%7s", kind) != 1) return false;
            if (std::strcmp(kind, "K") == 0 && std::sscanf(line.c_str(), "K %llu %llu %s", &id, &other, name) == 3) {
                auto decoded = unhex(name);
                bool root = id == machineRoot || id == userRoot;
                // The last test is true in two bad cases: a root that names a parent, and an
                // ordinary key whose parent is 0. The find test refuses a repeated id.
                if (!decoded || id == 0 || find(id) != nullptr || root != (other == 0)) return false;
                // Requiring the parent to be present already rules out cycles and orphans, and
                // makes the lookup by child valid. A second sibling "SOFTWARE" beside "Software"
                // is refused.
                if (!root && (find(other) == nullptr || child(other, *decoded) != 0)) return false;
                keys[id] = Key{other, *decoded, {}, {}};
                if (!root) link(other, id);
                // Tracks the largest id in use for the closing check against nextId.
                highest = std::max<uint64_t>(highest, id);
                ++keyCount;
            } else if (std::strcmp(kind, "V") == 0 &&
                       std::sscanf(line.c_str(), "V %llu %llu %s %s", &id, &other, name, data) == 4) {
                auto decodedName = unhex(name);
                auto decodedData = unhex(data);
                Key* key = find(id);
                // The type is read as 64 bits and must fit a DWORD; without the range test the
                // cast below would silently cut it.
                if (!decodedName || !decodedData || key == nullptr || other > 0xffffffffull) return false;
                for (const Value& v : key->values) {
                    if (sameName(v.name, *decodedName)) return false;
                }
                key->values.push_back(Value{*decodedName, static_cast<DWORD>(other), *decodedData});
                ++valueCount;
            } else if (std::strcmp(kind, "E") == 0 && version >= 2 &&
                       std::sscanf(line.c_str(), "E %llu %llu", &keysSeen, &valuesSeen) == 2) {
                // Both counts must match what was read, which catches a file that lost whole lines
                // and yet still ends properly.
                if (keysSeen != keyCount || valuesSeen != valueCount) return false;
                ended = true;
            } else {
                return false;
            }
        }
        // An empty file leaves version at 0 and fails. nextId has to lie above each id read, or
        // the next addChild would overwrite an existing key: with a highest id of 5, nextId must
        // be at least 6.
        return version != 0 && (ended || version == 1) && find(machineRoot) != nullptr &&
               find(userRoot) != nullptr && nextId > highest;
    }

    static constexpr const char* kHeader = "ZQREG2";

    // Used by parse and fileStamp, so both accept the same headers. The trailing %c must match
    // nothing: exactly three conversions means the line ends after the third number, so the caller
    // has to strip the line break first.
    static bool readHeader(const char* line, unsigned& version, unsigned long long& gen, unsigned long long& next) {
        char tail = 0;
        return std::sscanf(line, "ZQREG%u %llu %llu%c", &version, &gen, &next, &tail) == 3 &&
               (version == 1 || version == 2);
    }
};

// What tells an unchanged store file from a changed one without reading it whole: the
// generation in its header, and the file itself (a writer renames a new file into place;
// anything else that touches it changes its size or time).
struct FileStamp {
    uint64_t generation = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    bool operator==(const FileStamp& o) const {
        return generation == o.generation && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// Holds an id, not a pointer, because a reload rebuilds all the Key objects. The access mask is
// the one granted at opening and isn't recomputed later.
struct OpenKey {
    uint64_t id;
    REGSAM access;
};

// Process-wide state: the store as last read, the lock file and the open handles.
struct Registry {
    // Guards every other member. Calls that only read the store still load it and add handles, so
    // they take this mutex exclusively too, even though their file lock is shared.
    std::mutex mutex;
    Store store;
    std::string path;
    bool loaded = false;
    std::optional<FileStamp> stamp;  // of the file the store was read from or written to
    int lockFd = -1;
    // The process that opened lockFd. A different current pid means the code now runs in a forked
    // child.
    pid_t lockOwner = 0;
    std::unordered_map<uintptr_t, OpenKey> handles;
    uintptr_t nextHandle = 0x1000;
};

Registry& registry() {
    static Registry* r = new Registry;  // outlives static destructors of callers
    return *r;
}

// Evaluated anew for each call, so a change of ZQ_REGISTRY or HOME during the run switches to
// another store. A variable that is set but empty counts as unset.
std::string storePath() {
    if (const char* p = std::getenv("ZQ_REGISTRY"); p != nullptr && *p != '\0') return p;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.zq-registry";
}

// A file that doesn't exist counts as success with missing set, and out is left untouched. False
// means a real failure to open or read, which must not be mistaken for an empty store.
bool readFile(const std::string& path, std::string& out, bool& missing) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return missing;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// The temporary file lies beside the target, so the rename stays within one file system and swaps
// the content in one step. The pid in its name keeps processes apart; threads are kept apart by
// the registry mutex.
bool writeFile(const std::string& path, const std::string& text) {
    std::string temporary = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop carries on from done.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Close is checked before the rename because some file systems report a failed write only
    // then. In that case the old store stays in place.
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Reads only the header and the file's metadata. The result is nullopt when the file is absent,
// empty or has an unknown header, and begin then takes the full read, which reports the precise
// error.
std::optional<FileStamp> fileStamp(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char head[64] = {};
    ssize_t n = ::pread(fd, head, sizeof head - 1, 0);
    struct stat st {};
    bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (n <= 0 || !statted) return std::nullopt;
    // Cuts at the first line break; otherwise readHeader would take the break itself as trailing
    // text and refuse a good header.
    head[std::strcspn(head, "\n")] = '\0';
    unsigned version = 0;
    unsigned long long gen = 0, next = 0;
    if (!Store::readHeader(head, version, gen, next)) return std::nullopt;
    return FileStamp{gen, st.st_ino, st.st_size, st.st_mtim};
}

// One registry call: holds the locks while it runs, commits a changed store at the end.
class Session {
public:
    // Takes the process mutex for the session's whole life. It isn't recursive, so a function
    // holding a Session must not call another registry entry point.
    Session(bool write) : r_(registry()), lock_(r_.mutex), write_(write) {}
    ~Session() {
        // Runs before lock_ is destroyed, so the file lock is given up while the mutex is still
        // held and no other thread can be using lockFd at that moment.
        if (locked_) ::flock(r_.lockFd, LOCK_UN);
    }

    // Must succeed before the store is touched. It picks the lock file, takes the lock, and only
    // then compares stamps, so no other process using this lock can replace the file between the
    // check and the use.
    LONG begin() {
        std::string path = storePath();
        if (path != r_.path || r_.lockOwner != ::getpid()) {
            // A forked child shares its parent's lock description: it needs its own.
            if (r_.lockFd >= 0) ::close(r_.lockFd);
            // The lock sits on a separate file because each commit renames a new store into place;
            // a lock on the store itself would stay with the replaced file.
            r_.lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            r_.lockOwner = ::getpid();
            r_.path = path;
            r_.loaded = false;
        }
        if (r_.lockFd < 0) return ERROR_CANTOPEN;
        while (::flock(r_.lockFd, write_ ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) return ERROR_CANTOPEN;
        }
        locked_ = true;
        std::optional<FileStamp> stamp = fileStamp(path);
        // The quick path: the store in memory still matches the file. With no file there is no
        // stamp, so the defaults are rebuilt for each call until a first commit creates it.
        if (r_.loaded && stamp && r_.stamp && *stamp == *r_.stamp) return ERROR_SUCCESS;
        std::string text;
        bool missing = false;
        if (!readFile(path, text, missing)) return ERROR_CANTREAD;
        if (missing) {
            r_.store.reset();
        } else if (!r_.store.parse(text)) {
            r_.loaded = false;  // a damaged store is neither used nor written over
            return ERROR_BADDB;
        }
        r_.loaded = true;
        r_.stamp = missing ? std::nullopt : fileStamp(path);
        return ERROR_SUCCESS;
    }

    // Needs a session begun for writing, after all changes are made. The raised generation goes
    // into the header, so other processes see a different stamp and reload.
    LONG commit() {
        r_.store.generation++;
        if (!writeFile(r_.path, r_.store.serialise())) {
            r_.loaded = false;  // memory is ahead of the file: reread next time
            return ERROR_CANTWRITE;
        }
        // Taking the new file's stamp now saves this process from rereading its own write at the
        // next call.
        r_.stamp = fileStamp(r_.path);
        return ERROR_SUCCESS;
    }

    Store& store() { return r_.store; }
    Registry& state() { return r_; }

private:
    Registry& r_;
    std::lock_guard<std::mutex> lock_;
    bool write_;
    bool locked_ = false;
};

// Turns generic rights into registry rights and drops the WOW64 view flags, so resolve can compare
// plain bits. GENERIC_READ | KEY_WOW64_64KEY, for example, is stored as KEY_READ.
REGSAM grantedAccess(REGSAM wanted) {
    constexpr REGSAM generic = 0xF0000000u | MAXIMUM_ALLOWED;
    REGSAM granted = wanted & ~(generic | KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (wanted & GENERIC_READ) granted |= KEY_READ;
    if (wanted & GENERIC_WRITE) granted |= KEY_WRITE;
    if (wanted & (GENERIC_ALL | MAXIMUM_ALLOWED)) granted |= KEY_ALL_ACCESS;
    return granted;
}

// The key a handle stands for: ERROR_INVALID_HANDLE for no handle, ERROR_KEY_DELETED
// when another call (perhaps in another process) removed it.
LONG resolve(Session& s, HKEY handle, REGSAM need, uint64_t& id) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    // Predefined handles aren't in the handle table and skip the access check, so they work
    // without being opened.
    if (handle == HKEY_LOCAL_MACHINE) {
        id = machineRoot;
        return ERROR_SUCCESS;
    }
    if (handle == HKEY_CURRENT_USER) {
        id = userRoot;
        return ERROR_SUCCESS;
    }
    if (handle == HKEY_CLASSES_ROOT) {
        id = s.store().classesRoot();
        return ERROR_SUCCESS;
    }
    auto it = s.state().handles.find(value);
    if (it == s.state().handles.end()) return ERROR_INVALID_HANDLE;
    // Deletion is tested before access, so a stale handle gives ERROR_KEY_DELETED whatever rights
    // it was opened with.
    if (s.store().find(it->second.id) == nullptr) return ERROR_KEY_DELETED;
    if ((it->second.access & need) != need) return ERROR_ACCESS_DENIED;
    id = it->second.id;
    return ERROR_SUCCESS;
}

// Splits at backslashes without looking at the store. A null or empty path gives no parts, meaning
// the handle's own key. "Software\Classes\" gives two parts, while a leading or doubled backslash
// is refused.
LONG splitPath(LPCSTR subKey, std::vector<std::string>& parts) {
    parts.clear();
    if (subKey == nullptr || *subKey == '\0') return ERROR_SUCCESS;
    if (*subKey == '\\') return ERROR_BAD_PATHNAME;
    std::string current;
    // The loop also visits the terminator, which is what pushes the last part.
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (current.empty()) {
                if (*p == '\0') break;  // one trailing backslash is allowed
                return ERROR_BAD_PATHNAME;
            }
            // 255 characters pass and 256 are refused. The test is per part; the path as a whole
            // has no limit here.
            if (current.size() > maxKeyNameLength) return ERROR_INVALID_PARAMETER;
            parts.push_back(current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += *p;
        }
    }
    return ERROR_SUCCESS;
}

// With no parts the result is the starting key. On failure id is 0, so callers must look at the
// return code before using it.
LONG walk(Session& s, uint64_t from, const std::vector<std::string>& parts, uint64_t& id) {
    id = from;
    for (const std::string& part : parts) {
        id = s.store().child(id, part);
        if (id == 0) return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_SUCCESS;
}

// The existing key at subKey below the handle's key.
LONG findKey(Session& s, HKEY handle, LPCSTR subKey, uint64_t& id, std::vector<std::string>& parts) {
    uint64_t from = 0;
    // ERROR_SUCCESS is 0, so this form returns on any error. The needed access is 0: a live handle
    // is enough to reach a subkey, whatever rights it carries.
    if (LONG rc = resolve(s, handle, 0, from)) return rc;
    if (LONG rc = splitPath(subKey, parts)) return rc;
    return walk(s, from, parts, id);
}
LONG findKey(Session& s, HKEY handle, LPCSTR subKey, uint64_t& id) {
    std::vector<std::string> parts;
    return findKey(s, handle, subKey, id, parts);
}

// The first handle is 0x1000, the next 0x1004, and values aren't reused, so a closed handle
// doesn't turn into someone else's. The rights are granted as asked, since keys carry no access
// list.
HKEY newHandle(Session& s, uint64_t id, REGSAM access) {
    Registry& r = s.state();
    uintptr_t value = r.nextHandle;
    r.nextHandle += 4;
    r.handles[value] = OpenKey{id, grantedAccess(access)};
    return reinterpret_cast<HKEY>(value);
}

// A null name means the same as "", the key's default value. The pointer goes into key.values, so
// adding or erasing a value makes it invalid.
Value* findValue(Key& key, LPCSTR name) {
    std::string wanted = name != nullptr ? name : "";
    for (Value& v : key.values) {
        if (sameName(v.name, wanted)) return &v;
    }
    return nullptr;
}

// The size rules of a value read: a null buffer asks for the size, a short one gets
// ERROR_MORE_DATA and the size; the data is copied as stored, without a terminator added.
LONG copyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (type != nullptr) *type = v.type;
    // Without a size the caller learns only the type and that the value exists.
    if (size == nullptr) return ERROR_SUCCESS;
    auto needed = static_cast<DWORD>(v.data.size());
    // With 5 bytes stored and room for 3, nothing is copied, the size becomes 5 and the type has
    // already been set, so the caller can retry with a larger buffer.
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr) std::memcpy(data, v.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Converts the current time, in whole seconds, to a FILETIME. Unix time 0 becomes
// 116444736000000000 ticks, which needs both 32-bit halves. A null pointer is allowed because the
// time is optional for callers.
void now(PFILETIME out) {
    if (out == nullptr) return;
    // 100-ns ticks since 1601.
    uint64_t ticks = (static_cast<uint64_t>(std::time(nullptr)) + 11644473600ull) * 10000000ull;
    out->dwLowDateTime = static_cast<DWORD>(ticks);
    out->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

LONG openKey(HKEY key, LPCSTR subKey, REGSAM access, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    Session s(false);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    if (LONG rc = findKey(s, key, subKey, id)) return rc;
    *result = newHandle(s, id, access);
    return ERROR_SUCCESS;
}

// Creates each missing level of the path, then saves once, so other processes see the whole new
// path or none of it. If saving fails, no handle is made and the caller's result stays untouched.
LONG createKey(HKEY key, LPCSTR subKey, REGSAM access, PHKEY result, LPDWORD disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    Session s(true);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    if (LONG rc = resolve(s, key, 0, id)) return rc;
    std::vector<std::string> parts;
    if (LONG rc = splitPath(subKey, parts)) return rc;
    bool created = false;
    for (const std::string& part : parts) {
        uint64_t next = s.store().child(id, part);
        if (next == 0) {
            next = s.store().addChild(id, part);
            created = true;
        }
        id = next;
    }
    // When the whole path existed already, the file isn't rewritten and its generation stays the
    // same, so other processes needn't reload.
    if (created) {
        if (LONG rc = s.commit()) return rc;
    }
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(s, id, access);
    return ERROR_SUCCESS;
}

}  // namespace

EXTERN_C LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    return openKey(key, subKey, access, result);
}

EXTERN_C LONG WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return openKey(key, subKey, KEY_ALL_ACCESS, result);
}

EXTERN_C LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access,
                                     LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (subKey == nullptr) return ERROR_BADKEY;
    return createKey(key, subKey, access, result, disposition);
}

EXTERN_C LONG WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return createKey(key, subKey, KEY_ALL_ACCESS, result, nullptr);
}

EXTERN_C LONG WINAPI RegCloseKey(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    // Needs only the mutex, because handles live in this process and not in the file. A handle
    // whose key was deleted can therefore still be closed; a second close gives
    // ERROR_INVALID_HANDLE.
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.handles.erase(reinterpret_cast<uintptr_t>(key)) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

EXTERN_C LONG WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (data == nullptr && size != 0) return ERROR_NOACCESS;
    if (name != nullptr && std::strlen(name) > maxValueNameLength) return ERROR_INVALID_PARAMETER;
    Session s(true);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    if (LONG rc = resolve(s, key, KEY_SET_VALUE, id)) return rc;
    // The lookup can't fail, as resolve has just confirmed the key. The reference stays good
    // because the session keeps other threads from reloading the store.
    Key& k = *s.store().find(id);
    // Data is kept as raw bytes, so embedded zeros survive and any terminator counts only if the
    // caller included it in size.
    std::string bytes(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
    if (Value* v = findValue(k, name)) {
        v->type = type;  // an overwritten value keeps its place
        v->data = bytes;
    } else {
        k.values.push_back(Value{name != nullptr ? name : "", type, bytes});
    }
    return s.commit();
}

EXTERN_C LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    Session s(false);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    if (LONG rc = resolve(s, key, KEY_QUERY_VALUE, id)) return rc;
    Value* v = findValue(*s.store().find(id), name);
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    return copyData(*v, type, data, size);
}

EXTERN_C LONG WINAPI RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD) {
    if (type != REG_SZ || data == nullptr) return ERROR_INVALID_PARAMETER;
    // No Session here: the Ex functions called below each open their own, and holding one would
    // deadlock on the mutex. The key may therefore be created even if setting the value then
    // fails.
    HKEY target = key;
    if (subKey != nullptr && *subKey != '\0') {
        if (LONG rc = RegCreateKeyExA(key, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &target, nullptr)) {
            return rc;
        }
    }
    // The length is measured from the text with its terminator, so "abc" is stored as 4 bytes. The
    // null name selects the default value.
    LONG rc = RegSetValueExA(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                             static_cast<DWORD>(std::strlen(data) + 1));
    // Closes only a handle opened here, never the caller's own.
    if (target != key) RegCloseKey(target);
    return rc;
}

EXTERN_C LONG WINAPI RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG size) {
    HKEY target = key;
    if (subKey != nullptr && *subKey != '\0') {
        if (LONG rc = RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &target)) return rc;
    }
    DWORD type = REG_NONE;
    DWORD bytes = size != nullptr ? static_cast<DWORD>(*size) : 0;
    LONG rc = RegQueryValueExA(target, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(data),
                               size != nullptr ? &bytes : nullptr);
    // RegQueryValueExA gives this code only for a missing value; a missing subkey has already
    // returned above.
    if (rc == ERROR_FILE_NOT_FOUND) {
        // A key without a default value reads as an empty text.
        rc = ERROR_SUCCESS;
        // The empty text still takes one byte for its terminator, and that is the size reported
        // even when the buffer has no room for it.
        bytes = 1;
        if (data != nullptr && size != nullptr) {
            if (*size < 1) {
                rc = ERROR_MORE_DATA;
            } else {
                *data = '\0';
            }
        }
    } else if (rc == ERROR_SUCCESS && type != REG_SZ) {
        rc = ERROR_INVALID_DATA;
    }
    if (size != nullptr) *size = static_cast<LONG>(bytes);
    if (target != key) RegCloseKey(target);
    return rc;
}

EXTERN_C LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR keyClass,
                                   LPDWORD classLength, PFILETIME lastWrite) {
    if (name == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
    Session s(false);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    if (LONG rc = resolve(s, key, KEY_ENUMERATE_SUB_KEYS, id)) return rc;
    Key& k = *s.store().find(id);
    if (index >= k.children.size()) return ERROR_NO_MORE_ITEMS;
    const std::string& childName = s.store().find(k.children[index])->name;
    // The length counts in characters and needs room for the terminator.
    if (childName.size() >= *nameLength) return ERROR_MORE_DATA;
    // Copies the terminator too, though the reported length leaves it out: "Classes" needs room
    // for 8 and reports 7. A buffer that is too small returns above with nameLength unchanged.
    std::memcpy(name, childName.c_str(), childName.size() + 1);
    *nameLength = static_cast<DWORD>(childName.size());
    if (keyClass != nullptr && classLength != nullptr && *classLength > 0) *keyClass = '\0';
    if (classLength != nullptr) *classLength = 0;
    now(lastWrite);
    return ERROR_SUCCESS;
}

EXTERN_C LONG WINAPI RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameLength) {
    // nameLength is this function's own copy, so the length written back by the call isn't passed
    // on to the caller.
    return RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
}

EXTERN_C LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type,
                                   LPBYTE data, LPDWORD size) {
    if (name == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    Session s(false);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    if (LONG rc = resolve(s, key, KEY_QUERY_VALUE, id)) return rc;
    Key& k = *s.store().find(id);
    if (index >= k.values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = k.values[index];
    if (v.name.size() >= *nameLength) return ERROR_MORE_DATA;
    // The name is written before the data is tried, so an ERROR_MORE_DATA from copyData still
    // leaves a valid name and length. When the name itself doesn't fit, neither is written.
    std::memcpy(name, v.name.c_str(), v.name.size() + 1);
    *nameLength = static_cast<DWORD>(v.name.size());
    return copyData(v, type, data, size);
}

EXTERN_C LONG WINAPI RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                                      LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                                      LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                      LPDWORD securityDescriptorSize, PFILETIME lastWrite) {
    Session s(false);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    if (LONG rc = resolve(s, key, KEY_QUERY_VALUE, id)) return rc;
    Key& k = *s.store().find(id);
    // The maxima start at 0, which is what a key without subkeys or values reports. Name lengths
    // leave out the terminator, so a caller must add one when sizing its buffers.
    DWORD longestKey = 0, longestName = 0, longestData = 0;
    for (uint64_t c : k.children) {
        longestKey = std::max(longestKey, static_cast<DWORD>(s.store().find(c)->name.size()));
    }
    for (const Value& v : k.values) {
        longestName = std::max(longestName, static_cast<DWORD>(v.name.size()));
        longestData = std::max(longestData, static_cast<DWORD>(v.data.size()));
    }
    if (keyClass != nullptr && classLength != nullptr && *classLength > 0) *keyClass = '\0';
    if (classLength != nullptr) *classLength = 0;
    if (subKeys != nullptr) *subKeys = static_cast<DWORD>(k.children.size());
    if (maxSubKeyLength != nullptr) *maxSubKeyLength = longestKey;
    if (maxClassLength != nullptr) *maxClassLength = 0;
    if (values != nullptr) *values = static_cast<DWORD>(k.values.size());
    if (maxValueNameLength != nullptr) *maxValueNameLength = longestName;
    if (maxValueLength != nullptr) *maxValueLength = longestData;
    if (securityDescriptorSize != nullptr) *securityDescriptorSize = 0;
    now(lastWrite);
    return ERROR_SUCCESS;
}

EXTERN_C LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    Session s(true);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    // An empty subKey leads to the handle's own key, which is then the one deleted. Other open
    // handles to it stay in the table and resolve to ERROR_KEY_DELETED afterwards.
    if (LONG rc = findKey(s, key, subKey, id)) return rc;
    Key& k = *s.store().find(id);
    // Windows deletes only leaves, and never a root.
    if (!k.children.empty() || k.parent == 0) return ERROR_ACCESS_DENIED;
    s.store().remove(id);
    return s.commit();
}

EXTERN_C LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
    Session s(true);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    if (LONG rc = resolve(s, key, KEY_SET_VALUE, id)) return rc;
    Key& k = *s.store().find(id);
    Value* v = findValue(k, name);
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    // The pointer difference gives the index of the value. Erasing moves the later values up by
    // one, so creation order holds but their enumeration indexes change.
    k.values.erase(k.values.begin() + (v - k.values.data()));
    return s.commit();
}

EXTERN_C LONG WINAPI RegDeleteTreeA(HKEY key, LPCSTR subKey) {
    Session s(true);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    std::vector<std::string> parts;
    // parts is handed back to tell "no subkey" from a named one, since the id alone doesn't show
    // how it was reached.
    if (LONG rc = findKey(s, key, subKey, id, parts)) return rc;
    Key& k = *s.store().find(id);
    if (parts.empty()) {
        // Without a subkey the key itself stays, emptied.
        for (uint64_t c : std::vector<uint64_t>(k.children)) s.store().remove(c);
        // The key keeps its id and its handles stay usable; its subkeys and values go in the same
        // commit.
        k.values.clear();
    } else {
        if (k.parent == 0) return ERROR_ACCESS_DENIED;
        s.store().remove(id);
    }
    return s.commit();
}

// Each changing call has already replaced the file before it returns, so nothing waits to be
// written here. The call still loads the store and reports a bad handle or a deleted key.
EXTERN_C LONG WINAPI RegFlushKey(HKEY key) {
    Session s(false);
    if (LONG rc = s.begin()) return rc;
    uint64_t id = 0;
    return resolve(s, key, 0, id);
}
