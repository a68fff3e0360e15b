// Objref monikers of this process. The display name is "objref:", the Base64 text of a
// standard OBJREF and a closing colon. There is no cross-process marshaling in this layer:
// the OBJREF names this process by its OXID and the object by its IPID, and a name handed
// out stays bindable for the life of the process (the object is kept until then).
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "moniker_base.h"

namespace zqplat {
namespace {

constexpr CLSID kObjrefMonikerClass = ZQ_GUID_VALUE(0x00000327, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
constexpr DWORD kObjrefSignature = 0x574F454D;  // "MEOW"
constexpr DWORD kObjrefStandard = 1;
constexpr size_t kObjrefSize = 72;  // header 24, STDOBJREF 40, empty DUALSTRINGARRAY 8

// One handed-out name. The table owns a reference to the object and never gives it back.
struct Exported {
    GUID ipid;
    IUnknown* object;
};

// The lock guards entries, which only grow. The oxid is set before the table is first returned and
// doesn't change, so it is read without the lock.
struct ExportTable {
    std::mutex lock;
    std::vector<Exported> entries;
    uint64_t oxid = 0;
};

ExportTable& exports() {
    // The static's initialiser runs once even when threads race. The table is never deleted, so it
    // stays usable while other statics are being destroyed at exit.
    static ExportTable* table = [] {
        auto* t = new ExportTable();
        GUID salt{};
        CoCreateGuid(&salt);
        // The process id in the high half keeps two live processes apart; the salt keeps a
        // reused id from matching an old name.
        t->oxid = (uint64_t{static_cast<uint32_t>(getpid())} << 32) | salt.Data1;
        return t;
    }();
    return *table;
}

// The put functions write little-endian whatever the host's byte order: 0x574F454D becomes 4D 45
// 4F 57, which reads "MEOW" in the bytes.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put64(std::vector<uint8_t>& out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}
// The first three fields are numbers and go out little-endian; Data4 is a byte array and keeps its
// order. The total is 16 bytes, which getGuid reads back.
void putGuid(std::vector<uint8_t>& out, const GUID& g) {
    put32(out, g.Data1);
    put16(out, g.Data2);
    put16(out, g.Data3);
    out.insert(out.end(), g.Data4, g.Data4 + 8);
}
// The top byte is widened to unsigned before the shift, since a value of 0x80 or more shifted by
// 24 would not fit in an int.
uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint64_t get64(const uint8_t* p) { return get32(p) | (uint64_t{get32(p + 4)} << 32); }
GUID getGuid(const uint8_t* p) {
    GUID g{};
    g.Data1 = get32(p);
    g.Data2 = static_cast<uint16_t>(p[4] | (p[5] << 8));
    g.Data3 = static_cast<uint16_t>(p[6] | (p[7] << 8));
    std::memcpy(g.Data4, p + 8, 8);
    return g;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each 3 bytes form a 24-bit number cut into four 6-bit indexes: 4D 45 4F gives 19, 20, 21, 15, or
// "TUVP". A lone last byte 4D gives "TQ==". The 72-byte OBJREF becomes 96 characters without
// padding.
OleText base64(const std::vector<uint8_t>& bytes) {
    OleText out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t chunk = uint32_t{bytes[i]} << 16;
        if (i + 1 < bytes.size()) chunk |= uint32_t{bytes[i + 1]} << 8;
        if (i + 2 < bytes.size()) chunk |= bytes[i + 2];
        out += static_cast<char16_t>(kBase64[(chunk >> 18) & 63]);
        out += static_cast<char16_t>(kBase64[(chunk >> 12) & 63]);
        out += i + 1 < bytes.size() ? static_cast<char16_t>(kBase64[(chunk >> 6) & 63]) : u'=';
        out += i + 2 < bytes.size() ? static_cast<char16_t>(kBase64[chunk & 63]) : u'=';
    }
    return out;
}

// Strict inverse of base64(): no blanks or line breaks are accepted. Empty text succeeds with no
// bytes, so the caller must check the size. After a failure, bytes may hold the groups decoded so
// far.
bool unbase64(const OleText& text, std::vector<uint8_t>& bytes) {
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t chunk = 0;
        int pads = 0;
        for (size_t j = 0; j < 4; ++j) {
            char16_t c = text[i + j];
            uint32_t v = 0;
            // Padding counts only in the last two places of the final group, and once it starts
            // nothing else may follow. "TQ==" has two pads and yields the single byte 4D.
            if (c == u'=' && i + 4 == text.size() && j >= 2) {
                // v stays 0, so a pad still shifts the chunk by six bits and the real bits land in
                // their usual places.
                ++pads;
            } else if (pads != 0 || c > 0x7F) {
                // Characters above 0x7F must go before the narrowing cast below: U+0141 would
                // otherwise turn into 0x41, a valid 'A'.
                return false;
            } else {
                const char* at = std::strchr(kBase64, static_cast<char>(c));
                // strchr also finds the terminating zero of the alphabet, so a zero character
                // needs its own test or it would decode as index 64.
                if (c == 0 || at == nullptr) return false;
                v = static_cast<uint32_t>(at - kBase64);
            }
            chunk = (chunk << 6) | v;
        }
        bytes.push_back(static_cast<uint8_t>(chunk >> 16));
        if (pads < 2) bytes.push_back(static_cast<uint8_t>(chunk >> 8));
        if (pads < 1) bytes.push_back(static_cast<uint8_t>(chunk));
    }
    return true;
}

// Holds a counted reference to its object for its own lifetime. Creating one doesn't touch the
// export table; that happens when the display name is first asked for, including through IsEqual
// or Hash.
class ObjrefMoniker final : public MonikerBase {
public:
    explicit ObjrefMoniker(IUnknown* object) : object_(object) { object_->AddRef(); }
    ~ObjrefMoniker() override { object_->Release(); }

    STDMETHODIMP GetClassID(CLSID* clsid) override {
        if (clsid == nullptr) return E_POINTER;
        *clsid = kObjrefMonikerClass;
        return S_OK;
    }
    STDMETHODIMP BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // The moniker already holds the live object, so binding is just a QueryInterface, and the
        // object's own result code is passed on.
        return object_->QueryInterface(riid, object);
    }
    OleText displayName() override {
        std::lock_guard<std::mutex> guard(nameLock_);
        // An empty name means not yet exported. Building it once under the lock gives the moniker
        // one table entry and a stable name; a second moniker over the same object gets its own
        // IPID and so another name. nameLock_ is taken before the table's lock.
        if (name_.empty()) name_ = u"objref:" + base64(exportObject()) + u":";
        return name_;
    }
    DWORD systemKind() override { return 10; }  // MKSYS_OBJREFMONIKER

private:
    // Adds the object to the table and returns the OBJREF describing it. The layout is signature
    // at 0, kind at 4, IID at 8, flags at 24, references at 28, OXID at 32, OID at 40, IPID at 48
    // and string array at 64; the parser reads by these offsets.
    std::vector<uint8_t> exportObject() {
        ExportTable& table = exports();
        Exported entry{GUID{}, object_};
        CoCreateGuid(&entry.ipid);
        // This reference belongs to the table, taken before the entry becomes visible. It lets the
        // name still bind after this moniker is gone.
        object_->AddRef();
        uint64_t oid;
        {
            std::lock_guard<std::mutex> guard(table.lock);
            table.entries.push_back(entry);
            // The entry's position counted from 1: the first export gets 1. Entries are not
            // removed, so numbers don't repeat. The parser looks up by IPID and ignores this
            // value.
            oid = table.entries.size();
        }
        std::vector<uint8_t> bytes;
        put32(bytes, kObjrefSignature);
        put32(bytes, kObjrefStandard);
        putGuid(bytes, IID_IUnknown);
        put32(bytes, 0);  // STDOBJREF flags
        put32(bytes, 5);  // public references
        put64(bytes, table.oxid);
        put64(bytes, oid);
        putGuid(bytes, entry.ipid);
        // Two 16-bit entries follow the two header fields, with the security part starting at
        // entry 1; each part is just its zero terminator. That makes 8 bytes and brings the total
        // to 72.
        put16(bytes, 2);  // DUALSTRINGARRAY: no string bindings, no security bindings
        put16(bytes, 1);
        put16(bytes, 0);
        put16(bytes, 0);
        return bytes;
    }

    IUnknown* object_;
    std::mutex nameLock_;
    OleText name_;
};

}  // namespace

// Parses "objref:<Base64>:" at the start of `name`; a counted moniker, or the failure.
HRESULT parseObjrefDisplayName(const OleText& name, ULONG* eaten, IMoniker** moniker) {
    const OleText prefix = u"objref:";
    // The length test comes first so that the prefix comparison sees a full 7 characters;
    // "OBJREF:" is accepted too.
    if (name.size() < prefix.size() || !sameNameIgnoringCase(name.substr(0, prefix.size()), prefix)) {
        return MK_E_SYNTAX;
    }
    // A colon isn't in the Base64 alphabet, so the first one after the prefix ends the data. With
    // 96 characters of data, end is 103 and eaten becomes 104; text beyond it is left to the
    // caller.
    size_t end = name.find(u':', prefix.size());
    if (end == OleText::npos) return MK_E_SYNTAX;
    std::vector<uint8_t> bytes;
    // The size test must precede the get32 calls, and it also covers the reads at 32 and 48 below.
    if (!unbase64(name.substr(prefix.size(), end - prefix.size()), bytes) || bytes.size() < kObjrefSize ||
        get32(bytes.data()) != kObjrefSignature || get32(bytes.data() + 4) != kObjrefStandard) {
        return MK_E_SYNTAX;
    }
    uint64_t oxid = get64(bytes.data() + 32);
    GUID ipid = getGuid(bytes.data() + 48);
    ExportTable& table = exports();
    IUnknown* object = nullptr;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        if (oxid == table.oxid) {
            for (const Exported& e : table.entries) {
                // The raw pointer may be used after the lock is dropped, because the table's own
                // reference is never released.
                if (e.ipid == ipid) object = e.object;
            }
        }
    }
    // Up to this point neither output has been written; both must be valid pointers, as they are
    // used unchecked below.
    if (object == nullptr) return MK_E_UNAVAILABLE;  // another process, or never handed out
    *moniker = new (std::nothrow) ObjrefMoniker(object);
    if (*moniker == nullptr) return E_OUTOFMEMORY;
    *eaten = static_cast<ULONG>(end + 1);
    return S_OK;
}

}  // namespace zqplat

// The new moniker starts with a count of one, which belongs to the caller, and adds its own
// reference to the object.
EXTERN_C HRESULT WINAPI CreateObjrefMoniker(IUnknown* object, IMoniker** moniker) {
    if (moniker == nullptr) return E_INVALIDARG;
    *moniker = nullptr;
    if (object == nullptr) return E_INVALIDARG;
    *moniker = new (std::nothrow) zqplat::ObjrefMoniker(object);
    return *moniker != nullptr ? S_OK : E_OUTOFMEMORY;
}
