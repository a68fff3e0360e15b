// The user's default locale, from the POSIX locale variables as Wine reads them.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <windows.h>

namespace {

struct LanguageRow {
    const char* code;  // ISO 639 code as it starts a POSIX locale name
    LANGID id;
};

// The languages a user of the system may have; anything else counts as US English.
constexpr LanguageRow kLanguages[] = {
    {"en", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, {"ja", MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)},
    {"de", MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT)},     {"fr", MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT)},
    {"es", MAKELANGID(LANG_SPANISH, SUBLANG_DEFAULT)},    {"it", MAKELANGID(LANG_ITALIAN, SUBLANG_DEFAULT)},
    {"zh", MAKELANGID(LANG_CHINESE, 0x02)},               {"ko", MAKELANGID(LANG_KOREAN, SUBLANG_DEFAULT)},
};

const char* localeName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

}  // namespace

EXTERN_C LANGID WINAPI GetUserDefaultLangID() {
    std::string_view name = localeName();
    for (const LanguageRow& row : kLanguages) {
        size_t n = std::strlen(row.code);
        if (name.substr(0, n) == row.code && (name.size() == n || name[n] == '_' || name[n] == '.' || name[n] == '@'))
            return row.id;
    }
    return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

EXTERN_C LCID WINAPI GetUserDefaultLCID() { return GetUserDefaultLangID(); }  // sort order 0
