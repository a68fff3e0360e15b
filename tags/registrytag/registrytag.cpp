// The registry tag: pages read, write, list and delete Windows registry entries.
// Every failure is raised as a RegistryException through the interface's helper.
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "zq/registry_key.h"
#include "zqx.h"
#include "zqx_text.h"

namespace {

const char kRegistryException[] = "zarquellon/tagext/lang/RegistryException";

// A decimal integer as the C library's atoi reads one, held to the 32-bit range.
int readInteger(const char* text) {
    // A missing attribute counts as 0, as does a text without leading digits; "12abc" gives 12.
    if (text == nullptr) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Capping after each digit keeps a long run of digits from overflowing 64 bits. The cap is
        // one above INT_MAX so that "-2147483648" comes out exactly, while "99999999999" is held
        // at 2147483648 here and returned as 2147483647.
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The system's description of an error code, for the end of a message.
class SystemText {
public:
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text_, hence
    // the cast of a pointer to a pointer. IGNORE_INSERTS is needed because some system messages
    // contain placeholders and no arguments are passed. If the call fails, text_ stays null.
    explicit SystemText(DWORD code) {
        DWORD saved = GetLastError();
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
                       nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text_), 0,
                       nullptr);
        SetLastError(saved);  // the message's error number is read after this
    }
    // The object owns the system's buffer; a copy would free it twice.
    SystemText(const SystemText&) = delete;
    SystemText& operator=(const SystemText&) = delete;
    ~SystemText() {
        if (text_ != nullptr) LocalFree(text_);
    }
    // Can be null. In a list of message pieces a null ends the list, so this text belongs last.
    const char* get() const { return text_; }

private:
    char* text_ = nullptr;
};

std::string decimal(long value) { return std::to_string(value); }

// The tag's attributes as the page gave them, null where one is missing. The struct owns none of
// the texts, so whatever branch points to must live until the action has run.
struct Attributes {
    const char* action;
    const char* branch;
    const char* entry;
    const char* type;
    const char* sort;
    const char* registryVersion;
    const char* startRow;
    const char* maxRows;
    const char* startStr;
};

// Raises a message that ends with the system text for a failed call's code. Registry
// functions return their code without setting the thread's last error, so it is set here
// for the number the message shows.
template <typename... Pieces>
void raiseFor(CZQXRequest* request, LONG code, Pieces... pieces) {
    // The text is fetched before the last error is set, and nothing comes between SetLastError and
    // signalException, which puts that number in place of "-lasterror-". Pieces go through C
    // variable arguments, so each must be a C string: pass c_str(), not a std::string.
    SystemText text(static_cast<DWORD>(code));
    SetLastError(static_cast<DWORD>(code));
    signalException(kRegistryException, request, pieces..., text.get(), nullptr);
}

// Gives a key the caller must close, or null. Null has two meanings: for a missing key or an
// unknown root the last error is set and nothing is raised, so that the caller decides; for other
// failures, such as denied access, the exception is already raised.
HKEY OpenRegistryKey(const char* path, REGSAM access, CZQXRequest* request, bool create) {
    static const struct {
        const char* name;
        HKEY key;
    } roots[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
#if defined(HKEY_USERS)  // the Linux platform layer has no users root
        {"HKEY_USERS", HKEY_USERS},
#endif
    };
    const char* slash = std::strchr(path, '\\');
    size_t rootLength = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    HKEY root = nullptr;
    const char* subkey = path;
    for (const auto& candidate : roots) {
        // The root may be shortened, and the first match in the table wins: "HKEY_LOCAL" finds
        // HKEY_LOCAL_MACHINE, and "HKEY_C" finds HKEY_CLASSES_ROOT because it's listed before
        // HKEY_CURRENT_USER. Changing the order of the table changes such results.
        if (zqx_text::isPrefixIgnoringAsciiCase(path, rootLength, candidate.name)) {
            root = candidate.key;
            // Without a backslash there's no subkey, and opening with a null subkey opens the root
            // itself.
            subkey = slash != nullptr ? slash + 1 : nullptr;
            break;
        }
    }
    HKEY key = nullptr;
    LONG result = create ? RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                         : RegOpenKeyExA(root, subkey, 0, access, &key);
    if (result == ERROR_SUCCESS) return key;
    if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) {
        SetLastError(static_cast<DWORD>(result));
        return nullptr;
    }
    // No root matched, so the call failed on the null handle. Reported as a missing path, which
    // callers treat like a missing key.
    if (result == ERROR_INVALID_HANDLE && root == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    raiseFor(request, result, "Cannot open ", path, ": Windows error number ", "-lasterror-", " occurred.");
    return nullptr;
}

// Rewrites the path text to the 32-bit view by inserting Wow6432Node after the second part:
// "HKEY_LOCAL_MACHINE\SOFTWARE\Tool" becomes "HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\Tool", and
// "HKEY_LOCAL_MACHINE\SOFTWARE" gets it appended. The registry isn't consulted.
std::string ToWow6432Path(const char* path) {
    const char* first = std::strchr(path, '\\');
    if (first == nullptr) return path;  // a root alone has no 32-bit view to name
    const char* second = std::strchr(first + 1, '\\');
    if (second == nullptr) return std::string(path) + "\\Wow6432Node";
    return std::string(path, static_cast<size_t>(second + 1 - path)) + "Wow6432Node\\" + (second + 1);
}

// The text with its environment references expanded; false when that fails.
bool ExpandEnvironment(const char* text, std::string& expanded) {
    // The first call, without a buffer, asks for the size, which includes the terminating zero.
    DWORD size = ExpandEnvironmentStringsA(text, nullptr, 0);
    if (size == 0) return false;
    expanded.assign(size, '\0');
    DWORD written = ExpandEnvironmentStringsA(text, expanded.data(), size);
    // A count above the size means the text grew between the two calls, as when a variable was
    // changed meanwhile; the buffer can't be used then.
    if (written == 0 || written > size) return false;
    // Drops the terminating zero, which a std::string must not count.
    expanded.resize(written - 1);
    return true;
}

// Column numbers start at 1 and follow the order in which GetAll adds the columns: ENTRY, TYPE,
// VALUE. The flag changes the order of the two calls, not what ends up in the row.
void addRow(CZQXQuery* query, const char* entry, const char* type, const char* value, bool valueBeforeType) {
    int row = query->AddRow();
    query->SetData(row, 1, entry);
    if (valueBeforeType) {
        query->SetData(row, 3, value);
        query->SetData(row, 2, type);
    } else {
        query->SetData(row, 2, type);
        query->SetData(row, 3, value);
    }
}

// Adds a row of type KEY for each subkey, or for one page of them. A page is the index range from
// start up to but not including end, counted from 0: STARTROW 10 with MAXROWS 5 gives indexes 10
// to 14. With STARTSTR the page begins behind the subkey of that name.
void EnumerateSubkeys(HKEY key, CZQXRequest* request, CZQXQuery* query, const char* startRow, const char* maxRows,
                      const char* startStr) {
    int start = 0;
    int end = 0;
    bool paging = false;
    bool startAfterName = startStr != nullptr && *startStr != '\0';
    // Paging needs MAXROWS together with STARTROW or STARTSTR; a non-empty STARTSTR takes
    // precedence over STARTROW.
    if (maxRows != nullptr && (startRow != nullptr || startStr != nullptr)) {
        if (startRow != nullptr && !startAfterName) start = readInteger(startRow);
        // Added in 64 bits and held to INT_MAX, as STARTROW and MAXROWS can each be as large as an
        // int.
        end = static_cast<int>(static_cast<int64_t>(start) + readInteger(maxRows) > INT_MAX
                                   ? INT_MAX
                                   : static_cast<int64_t>(start) + readInteger(maxRows));
        // A MAXROWS of zero or less, or a negative start, turns paging off, and all subkeys are
        // listed.
        paging = end > start && start >= 0;
    }
    bool met = false;
    for (int i = paging ? start : 0;; ++i) {
        char name[4097];
        LONG result = RegEnumKeyA(key, static_cast<DWORD>(i), name, sizeof name);
        // Until the name is found the window moves along just ahead of i, so nothing is added. For
        // keys a, b, c, d with STARTSTR "b" and MAXROWS 2, start and end go from 0, 2 to 1, 3 at a
        // and 2, 4 at b; then c and d are added. The match is case-sensitive, and a name that
        // isn't found gives no rows.
        if (startAfterName && !met) {
            start = i + 1;
            end = end + 1;
            if (result == ERROR_SUCCESS && std::strcmp(name, startStr) == 0) met = true;
        }
        if (!paging || (start <= i && i < end)) {
            if (result == ERROR_SUCCESS) {
                addRow(query, name, "KEY", "", false);
            } else if (result != ERROR_NO_MORE_ITEMS) {
                SetLastError(static_cast<DWORD>(result));
                signalException(kRegistryException, request, "Cannot retrieve keys: Windows error ", "-lasterror-",
                                " occurred.", nullptr);
            }
        }
        if (result == ERROR_NO_MORE_ITEMS) break;
        // A name too long for the buffer spoils one index; any other failure would repeat.
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) break;
        // Past the window nothing more can be added, so the remaining subkeys needn't be read.
        if (paging && i > end) break;
    }
}

// Adds a row for each string or number value, as the two flags ask; values of other types are
// passed over. The first failure, including a value too large for the buffer, is raised and ends
// the listing.
void EnumerateValues(HKEY key, CZQXRequest* request, CZQXQuery* query, bool strings, bool dwords) {
    for (DWORD i = 0;; ++i) {
        // Cleared on every pass, because registry strings may be stored without a terminating zero
        // and the previous value's bytes would otherwise show behind a shorter one.
        char name[4096] = {};
        // One byte more than offered, so that a value of exactly 4096 bytes still ends.
        char data[4097] = {};
        DWORD nameLength = sizeof name;
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        LONG result = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataLength);
        if (result != ERROR_SUCCESS) {
            if (result != ERROR_NO_MORE_ITEMS) {
                SetLastError(static_cast<DWORD>(result));
                signalException(kRegistryException, request, "Cannot retrieve values: Windows error ", "-lasterror-",
                                " occurred.", nullptr);
            }
            return;
        }
        if ((type == REG_SZ || type == REG_EXPAND_SZ) && strings) {
            std::string expanded;
            const char* text = data;
            // If expansion fails, the row shows the stored text with its references. The string
            // lives outside the condition because text may point into it.
            if (type == REG_EXPAND_SZ && ExpandEnvironment(data, expanded)) text = expanded.c_str();
            addRow(query, name, "STRING", text, true);
        } else if (type == REG_DWORD && dwords) {
            // Signed, so a stored 0xFFFFFFFF is listed as -1; the copy avoids reading an int from
            // an unaligned character buffer.
            int32_t value;
            std::memcpy(&value, data, sizeof value);
            addRow(query, name, "DWORD", decimal(value).c_str(), true);
        }
    }
}

// Reads one value into the page variable named by VARIABLE. A missing key or value isn't an error:
// the variable keeps what it had, so a page can set a default first.
void Get(CZQXRequest* request, const Attributes& a) {
    const char* variable = request->GetAttribute("VARIABLE");
    std::string path = a.branch;
    const char* valueName = a.entry;
    // For TYPE "KEY", ENTRY names a subkey instead of a value, and a null value name then reads
    // that subkey's default value.
    if (zqx_text::equalsIgnoringAsciiCase(a.type, "key") && a.entry != nullptr) {
        path = path + "\\" + a.entry;
        valueName = nullptr;
    }
    zq::UniqueHkey key(OpenRegistryKey(path.c_str(), KEY_QUERY_VALUE, request, false));
    if (!key) return;
    char buffer[4096];
    // One byte is held back for the zero written at buffer[size] below, so at most 4095 bytes fit;
    // a longer value fails and is raised.
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    LONG result = RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return;
    if (result != ERROR_SUCCESS) {
        // Registry functions return their code without setting the last error, so the number goes
        // into the message as text here.
        SystemText text(static_cast<DWORD>(result));
        std::string number = decimal(result);
        signalException(kRegistryException, request, "Unable to read value ", valueName, ": Windows error number ",
                        number.c_str(), " occurred. ", text.get(), nullptr);
        return;
    }
    buffer[size] = '\0';
    if (type == REG_SZ) {
        request->SetVariable(variable, buffer);
    } else if (type == REG_EXPAND_SZ) {
        std::string expanded;
        // Falls back to the unexpanded text if expansion fails.
        request->SetVariable(variable, ExpandEnvironment(buffer, expanded) ? expanded.c_str() : buffer);
    } else if (type == REG_DWORD) {
        // A number is passed on when TYPE is missing or is something other than STRING, KEY or
        // ANY; with those three the variable stays as it was.
        if (a.type == nullptr ||
            !(zqx_text::equalsIgnoringAsciiCase(a.type, "STRING") || zqx_text::equalsIgnoringAsciiCase(a.type, "KEY") || zqx_text::equalsIgnoringAsciiCase(a.type, "ANY"))) {
            int32_t value;
            std::memcpy(&value, buffer, sizeof value);
            request->SetVariable(variable, decimal(value).c_str());
        }
    }
}

// Writes one value, creating the branch first if it doesn't exist. TYPE "KEY" creates a subkey,
// "DWORD" writes a number, and anything else, a missing TYPE included, writes a plain string.
void Set(CZQXRequest* request, const Attributes& a) {
    const char* value = request->GetAttribute("VALUE");
    zq::UniqueHkey key(OpenRegistryKey(a.branch, KEY_ALL_ACCESS, request, true));
    if (!key) return;
    LONG result;
    // ENTRY is the name of the subkey to create, and VALUE becomes its default value, an empty
    // string if the page gave none.
    if (zqx_text::equalsIgnoringAsciiCase(a.type, "KEY")) {
        const char* entry = getRequiredAttribute(request, "ENTRY", kRegistryException);
        if (entry == nullptr) return;
        value = request->GetAttribute("VALUE");
        if (value == nullptr) value = "";
        zq::UniqueHkey subkey;
        result = RegCreateKeyExA(key.get(), entry, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                 subkey.put(), nullptr);
        if (result != ERROR_SUCCESS) {
            raiseFor(request, result, "Unable to create key ", a.branch, "\\", entry, ": Windows error number ", "-lasterror-",
                         " occurred.");
        }
        std::string path = std::string(a.branch) + "\\" + entry;
        zq::UniqueHkey target(OpenRegistryKey(path.c_str(), KEY_ALL_ACCESS, request, true));
        if (target) {
            // A null value name addresses the key's default value. The length includes the
            // terminating zero, as REG_SZ data should.
            result = RegSetValueExA(target.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                    static_cast<DWORD>(std::strlen(value) + 1));
            if (result != ERROR_SUCCESS) {
                raiseFor(request, result, "Unable to set dafault value for ", path.c_str(), ": Windows error number ",
                             "-lasterror-", " occurred.");
            }
        }
        return;
    }
    if (zqx_text::equalsIgnoringAsciiCase(a.type, "DWORD")) {
        // A missing VALUE writes 0, and one above 2147483647 is held to that. Negative numbers
        // wrap: -1 is stored as FF FF FF FF.
        uint32_t number = static_cast<uint32_t>(readInteger(value));
        // REG_DWORD is stored lowest byte first: 258 becomes 02 01 00 00.
        BYTE bytes[4] = {BYTE(number), BYTE(number >> 8), BYTE(number >> 16), BYTE(number >> 24)};
        result = RegSetValueExA(key.get(), a.entry, 0, REG_DWORD, bytes, sizeof bytes);
    } else {
        const char* text = value != nullptr ? value : "";
        result = RegSetValueExA(key.get(), a.entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(std::strlen(text) + 1));
    }
    if (result != ERROR_SUCCESS) {
        raiseFor(request, result, "Unable to set value ", a.branch, "\\", a.entry, ": Windows error number ", "-lasterror-",
                     " occurred.");
    }
}

// Fills a query named by NAME with the subkeys, the values or both. TYPE "KEY" lists subkeys,
// "STRING" or no TYPE lists strings, "DWORD" numbers, and "ANY" subkeys first and then both kinds
// of value. Another TYPE gives a query without rows.
void GetAll(CZQXRequest* request, const Attributes& a) {
    const char* name = request->GetAttribute("NAME");
    zq::UniqueHkey key(OpenRegistryKey(a.branch, KEY_ALL_ACCESS, request, false));
    if (!key) {
        // Unlike in Get, a missing branch is an error here. The code comes from the last error
        // that OpenRegistryKey left, so no other call may come between.
        raiseFor(request, static_cast<LONG>(GetLastError()), "Cannot open ", a.branch, ": Windows error ", "-lasterror-", " occurred.");
        return;
    }
    // The order of these names fixes the column numbers that addRow uses.
    CZQXStringSet* columns = request->CreateStringSet();
    columns->AddString("ENTRY");
    columns->AddString("TYPE");
    columns->AddString("VALUE");
    CZQXQuery* query = request->AddQuery(name, columns);
    if (query == nullptr) return;  // the server refused the query and says why
    bool any = zqx_text::equalsIgnoringAsciiCase(a.type, "ANY");
    if (zqx_text::equalsIgnoringAsciiCase(a.type, "KEY") || any) {
        // STARTROW, MAXROWS and STARTSTR page the subkeys only; with "ANY" the values below are
        // still listed in full.
        EnumerateSubkeys(key.get(), request, query, a.startRow, a.maxRows, a.startStr);
        if (!any) return;
    }
    bool strings = a.type == nullptr || zqx_text::equalsIgnoringAsciiCase(a.type, "STRING") || any;
    bool dwords = zqx_text::equalsIgnoringAsciiCase(a.type, "DWORD") || any;
    if (strings || dwords) EnumerateValues(key.get(), request, query, strings, dwords);
}

// Deletes the key with everything below it; the result is also the thread's last error.
LONG DeleteKeyTree(HKEY parent, const char* name) {
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key);
    if (result == ERROR_SUCCESS) {
        // The system refuses to delete a key that has subkeys, so these go first. Index 0 is read
        // each time because deleting one moves the others down; counting up would skip every
        // second one.
        for (;;) {
            char subkey[4097];
            DWORD length = sizeof subkey;
            if (RegEnumKeyExA(key, 0, subkey, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            result = DeleteKeyTree(key, subkey);
            // Must stop here: the subkey that couldn't be deleted would come back at index 0
            // forever. Subkeys deleted before it stay deleted.
            if (result != ERROR_SUCCESS) break;
        }
        // The handle is closed before the key is deleted. An error from closing counts only if
        // nothing failed earlier, so the first cause is the one reported.
        LONG closed = RegCloseKey(key);
        if (result == ERROR_SUCCESS) result = closed;
        if (result == ERROR_SUCCESS) result = RegDeleteKeyA(parent, name);
    }
    SetLastError(static_cast<DWORD>(result));
    return result;
}

// With ENTRY deletes that value, without it the key named by BRANCH and everything below. TYPE
// plays no part, and a missing value or key is raised as an error.
void Delete(CZQXRequest* request, const Attributes& a) {
    if (a.entry != nullptr) {
        zq::UniqueHkey key;
        if (HKEY probe = OpenRegistryKey(a.branch, KEY_QUERY_VALUE, request, false)) {
            RegCloseKey(probe);
            key.reset(OpenRegistryKey(a.branch, KEY_ALL_ACCESS, request, false));
        }
        // If either open failed, the last error it left becomes the result, so it must be read
        // before other system calls.
        LONG result = key ? RegDeleteValueA(key.get(), a.entry) : static_cast<LONG>(GetLastError());
        if (result != ERROR_SUCCESS) {
            raiseFor(request, result, "Cannot delete ", a.branch, "\\", a.entry, ": Windows error ", "-lasterror-",
                         " occurred.");
        }
        return;
    }
    // Splits at the last backslash, since a key is deleted through its parent:
    // "HKEY_CURRENT_USER\Software\Tool" gives the parent "HKEY_CURRENT_USER\Software" and the name
    // "Tool". A root alone has no parent, and nothing is done.
    const char* last = std::strrchr(a.branch, '\\');
    if (last == nullptr) return;
    std::string parentPath(a.branch, static_cast<size_t>(last - a.branch));
    const char* name = last + 1;
    // Deleting never creates: a missing parent fails below as a missing key.
    zq::UniqueHkey parent(OpenRegistryKey(parentPath.c_str(), KEY_ALL_ACCESS, request, false));
    LONG result = parent ? DeleteKeyTree(parent.get(), name) : static_cast<LONG>(GetLastError());
    if (result != ERROR_SUCCESS) {
        raiseFor(request, result, "Cannot delete ", parentPath.c_str(), "\\", name, ": Windows error number ", "-lasterror-",
                     " occurred.");
    }
}

}  // namespace

// Collects the attributes once and hands them to the function whose name matches ACTION in any
// case. An unknown ACTION is reported before a missing BRANCH, as BRANCH is checked after the
// match.
ZQX_ENTRY_POINT(ProcessTagRequest) {
    Attributes a;
    a.action = request->GetAttribute("ACTION");
    a.branch = request->GetAttribute("BRANCH");
    a.entry = request->GetAttribute("ENTRY");
    a.type = request->GetAttribute("TYPE");
    a.sort = request->GetAttribute("SORT");
    a.registryVersion = request->GetAttribute("REGISTRYVERSION");
    a.startRow = request->GetAttribute("STARTROW");
    a.maxRows = request->GetAttribute("MAXROWS");
    a.startStr = request->GetAttribute("STARTSTR");
    if (a.action == nullptr) {
        signalException(kRegistryException, request, "ACTION must be specified.", nullptr);
        return;
    }
    static const struct {
        const char* name;
        void (*run)(CZQXRequest*, const Attributes&);
    } actions[] = {{"GET", Get}, {"SET", Set}, {"GETALL", GetAll}, {"DELETE", Delete}};
    for (const auto& action : actions) {
        if (!zqx_text::equalsIgnoringAsciiCase(a.action, action.name)) continue;
        // The functions below use a.branch without testing it for null, so this check has to come
        // first.
        if (getRequiredAttribute(request, "BRANCH", kRegistryException) == nullptr) return;
        // Declared outside the condition because a.branch points into it while the action runs.
        std::string wow;
        // Exactly "32" selects the 32-bit view; other texts leave the path unchanged.
        if (a.registryVersion != nullptr && std::strcmp(a.registryVersion, "32") == 0) {
            wow = ToWow6432Path(a.branch);
            a.branch = wow.c_str();
        }
        action.run(request, a);
        return;
    }
    signalException(kRegistryException, request, "Unknown registrytag ACTION:", a.action, nullptr);
}
