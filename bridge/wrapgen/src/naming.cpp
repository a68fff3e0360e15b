/*
 * Tests names taken from COM type libraries and rewrites them so that they can serve as Java
 * identifiers and file names. The Fix functions change a string in place by adding the clash
 * prefix, while the matching is functions only test. The prefix is read from the process options
 * at the time of the call, so it must be set before names are fixed. The reserved and AWT lists
 * are case-sensitive, so a change of case has to come before those tests.
 */
#include "wrapgen/naming.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "wrapgen/options.h"

namespace wrapgen {

namespace {

using namespace std::string_view_literals;

// Compared case-sensitively. The last row holds the reserved words and literals of current
// Java that the older list lacks; without them a COM name such as "enum" or "null" would
// not compile.
constexpr std::string_view kReservedNames[] = {
    "clone"sv, "equals"sv, "finalize"sv, "getClass"sv, "hashCode"sv, "notify"sv, "notifyAll"sv, "toString"sv,
    "wait"sv,
    "invoke"sv, "release"sv,
    "abstract"sv, "boolean"sv, "break"sv, "byte"sv, "case"sv, "catch"sv, "char"sv, "class"sv, "const"sv,
    "continue"sv, "default"sv, "do"sv, "double"sv, "else"sv, "extends"sv, "final"sv, "finally"sv, "float"sv,
    "for"sv, "goto"sv, "if"sv, "implements"sv, "import"sv, "instanceof"sv, "int"sv, "interface"sv, "long"sv,
    "native"sv, "new"sv, "package"sv, "private"sv, "protected"sv, "public"sv, "return"sv, "short"sv,
    "static"sv, "super"sv, "switch"sv, "synchronized"sv, "this"sv, "throw"sv, "throws"sv, "transient"sv,
    "try"sv, "void"sv, "volatile"sv, "while"sv,
    "getPropertyByName"sv, "getBraxoniaDispatch"sv, "getSource"sv,
    "Boolean"sv, "Byte"sv, "Character"sv, "Class"sv, "ClassLoader"sv, "Compiler"sv, "Double"sv, "Float"sv,
    "Integer"sv, "Long"sv, "Math"sv, "Number"sv, "Object"sv, "Runtime"sv, "SecurityManager"sv, "Short"sv,
    "String"sv, "StringBuffer"sv, "System"sv, "Thread"sv, "ThreadGroup"sv, "Throwable"sv, "Void"sv,
    "assert"sv,
    "enum"sv, "strictfp"sv, "_"sv, "true"sv, "false"sv, "null"sv,
};

// "move" is listed twice in the list the generated code was written against; kept so.
constexpr std::string_view kAwtNames[] = {
    "bounds"sv, "contains"sv, "disable"sv, "enable"sv, "getBackground"sv, "getBounds"sv, "getColorModel"sv,
    "getCursor"sv, "getDropTarget"sv, "getFont"sv, "getForeground"sv, "getGraphics"sv, "getHeight"sv,
    "getInputContext"sv, "getLocale"sv, "getLocation"sv, "getLocationOnScreen"sv, "getMaximumSize"sv,
    "getMinimumSize"sv, "getName"sv, "getParent"sv, "getPeer"sv, "getPreferredSize"sv, "getSize"sv,
    "getToolkit"sv, "getTreeLock"sv, "getWidth"sv, "getX"sv, "getY"sv, "hasFocus"sv, "hide"sv, "invalidate"sv,
    "isDisplayable"sv, "isDoubleBuffered"sv, "isEnabled"sv, "isFocusTraversable"sv, "isLightweight"sv,
    "isOpaque"sv, "isShowing"sv, "isValid"sv, "isVisible"sv, "layout"sv, "list"sv, "location"sv,
    "minimumSize"sv, "move"sv, "nextFocus"sv, "paramString"sv, "preferredSize"sv, "removeNotify"sv,
    "repaint"sv, "requestFocus"sv, "resize"sv, "move"sv, "setEnabled"sv, "setName"sv, "setSize"sv,
    "setVisible"sv, "setWidth"sv, "setX"sv, "setY"sv, "show"sv, "size"sv, "transferFocus"sv, "validate"sv,
};

// The array size is deduced from the argument, so a list can grow without a count to maintain.
template <size_t N>
bool listed(const std::string_view (&list)[N], const std::string& name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// Refers to the live option, so a changed prefix takes effect with the next name.
const std::string& clashPrefix() { return processOptions().clashPrefix; }

bool endsWithProxy(const std::string& name) {
    // The length test comes first because size() - 5 would wrap around for a shorter name.
    return name.size() >= 5 && name.compare(name.size() - 5, 5, "Proxy") == 0;
}

// Non-ASCII code points that are punctuation, symbols or spaces rather than letters.
constexpr std::pair<char32_t, char32_t> kNonLetterRanges[] = {
    {0x80, 0xBF}, {0xD7, 0xD7}, {0xF7, 0xF7}, {0x2000, 0x2BFF}, {0x3000, 0x3003},
    {0x3008, 0x3020}, {0xD800, 0xDFFF}, {0xFE30, 0xFE4F}, {0xFEFF, 0xFEFF}, {0xFF00, 0xFF0F},
    {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}, {0xFFF0, 0xFFFF},
};

// Java counts '_' and '$' as letters. Digits are left to the caller, since they are not allowed in
// first place.
bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }

// Decodes one UTF-8 sequence at i; 0 for a malformed one.
char32_t decodeAt(const std::string& s, size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    // The lead byte gives the number of bytes that follow. Values 0x80 to 0xBF are continuation
    // bytes and plain ASCII is handled by the caller, so both count as malformed here.
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    // A sequence cut off by the end of the string is malformed too; without this test the loop
    // below would read past it.
    if (extra < 0 || i + extra >= s.size()) return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes. For C3 A9 this gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
    char32_t c = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Leaves i on the last byte of the sequence, because the caller's loop adds the final step. On
    // failure i is not moved.
    i += extra;
    return c;
}

}  // namespace

bool isReservedName(const std::string& name) { return listed(kReservedNames, name); }
bool isAwtName(const std::string& name) { return listed(kAwtNames, name); }

// Reserved names get the prefix in front, names ending in "Proxy" get it behind: with "zz_",
// "class" becomes "zz_class" and "FooProxy" becomes "FooProxyzz_". With that prefix a second call
// changes nothing.
void FixReservedName(std::string& name) {
    if (isReservedName(name)) name = clashPrefix() + name;
    if (endsWithProxy(name)) name += clashPrefix();
}

void FixAwtName(std::string& name) {
    if (isAwtName(name)) name = clashPrefix() + name;
}

// Device names are matched without regard to case, so the name is folded to upper case first; only
// ASCII letters are folded.
bool isDeviceName(const std::string& name) {
    std::string upper;
    for (const char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (upper == device) return true;
    }
    // COM and LPT count with exactly one digit: "com1" is a device name, "COM10" is not.
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '0' && upper[3] <= '9';
}

void FixDeviceName(std::string& name) {
    if (isDeviceName(name)) name = clashPrefix() + name;
}

// Judges characters only, so reserved words pass. The text is taken as UTF-8; an empty or
// malformed name fails.
bool isJavaIdentifier(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            // A digit is accepted after the first character: "a2" passes, "2nd" does not.
            if (!asciiLetter(c) && !(i > 0 && c >= '0' && c <= '9')) return false;
            continue;
        }
        const char32_t cp = decodeAt(name, i);
        if (cp == 0) return false;
        // Beyond ASCII a character is taken as a letter unless it falls in a listed range: U+00E9
        // passes, U+00D7 does not.
        for (const auto& [low, high] : kNonLetterRanges) {
            if (cp >= low && cp <= high) return false;
        }
    }
    return true;
}

// Only an ASCII letter is changed; a name that starts with '_' or a non-ASCII letter stays as it
// is.
void upperFirst(std::string& name) {
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
}

void lowerFirst(std::string& name) {
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
}

// Turns a COM member name into its Java form: Get on "Count" gives "getCount", PutRef on "Font"
// gives "setFontByRef". Clashes are not checked here: Get on "Class" gives "getClass", which is
// itself reserved.
std::string accessorName(const std::string& comName, AccessorKind kind, bool returnsBoolean, bool lowerCaseMembers) {
    std::string name = comName;
    if (lowerCaseMembers) lowerFirst(name);
    switch (kind) {
    case AccessorKind::Method:
        break;
    case AccessorKind::Put:
        upperFirst(name);
        name = "set" + name;
        break;
    case AccessorKind::PutRef:
        upperFirst(name);
        name = "set" + name + "ByRef";
        break;
    case AccessorKind::Get:
        upperFirst(name);
        if (!returnsBoolean) {
            // The name already starts with a capital here, so "isOpen" and "IsOpen" both match and
            // give "isOpen", not "isIsOpen". A boolean "Visible" gives "isVisible".
            name = "get" + name;
        } else if (name.compare(0, 2, "Is") == 0) {
            lowerFirst(name);
        } else {
            name = "is" + name;
        }
        break;
    }
    return name;
}

// Covers the usual COM name of a collection's enumerator both as it stands and as accessorName
// returns it for a getter.
bool isEnumerationMember(const std::string& javaName) { return javaName == "_NewEnum" || javaName == "get_NewEnum"; }

}  // namespace wrapgen
