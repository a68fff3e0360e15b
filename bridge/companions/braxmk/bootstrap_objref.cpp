/*
 * Builds a binary object reference around a JVM's binding and wraps it as an "objref:" display
 * name. createMonikerDisplayName translates the binding in place, has jvmBootstrapObjref lay out
 * the bytes, encodes them with Base64Coder and prints the name. Translation comes first because
 * the bytes hold the binding's text and its length.
 */
#include "bootstrap_objref.h"

#include <cstdio>
#include <cstring>

#include "base64_coder.h"
#include "binding.h"
#include "log.h"
#include "settings.h"

namespace braxmk {

namespace {

// IBraxoniaJvm2 {652F3880-2C14-11D4-B75F-204C4F4F5020} in binary GUID layout.
const unsigned char jvmInterfaceId[16] = {0x80, 0x38, 0x2F, 0x65, 0x14, 0x2C, 0xD4, 0x11,
                                          0xB7, 0x5F, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20};
constexpr unsigned short towerNcacnIpTcp = 7;
constexpr unsigned short authnWinNt = 10;
constexpr unsigned short authzAny = 0xFFFF;

// Low byte first, whatever the machine's own order: 7 becomes 07 00.
void put16(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put32(std::vector<unsigned char>& out, unsigned long value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

// Copies no terminator, so the identifier texts fill exactly their 8 or 16 bytes.
void putAscii(std::vector<unsigned char>& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

}  // namespace

std::vector<unsigned char> jvmBootstrapObjref(const std::string& binding, bool authenticated) {
    std::vector<unsigned char> out;
    // The limit follows from the size: 82 + 2 * 983 = 2048.
    if (binding.size() > maxObjrefBinding) return out;
    auto n = static_cast<unsigned>(binding.size());
    out.reserve(82 + 2 * n);
    putAscii(out, "MEOW");
    put32(out, 1);  // OBJREF_STANDARD
    out.insert(out.end(), jvmInterfaceId, jvmInterfaceId + 16);
    put32(out, 0x1000);  // SORF_NOPING
    put32(out, 0);       // no public references
    putAscii(out, "Braxonia");          // OXID
    putAscii(out, "TalkToMe");          // OID
    putAscii(out, "WhatsAllThisThen");  // IPID
    // Dual string array: sizes in 16-bit words from the first string binding onward;
    // the empty security list still has its three padding words counted.
    put16(out, n + 7);
    put16(out, n + 3);
    put16(out, towerNcacnIpTcp);
    for (char c : binding) put16(out, static_cast<unsigned char>(c));
    put16(out, 0);
    put16(out, 0);
    put16(out, authenticated ? authnWinNt : 0);
    put16(out, authenticated ? authzAny : 0);
    put16(out, 0);
    put16(out, 0);
    return out;
}

bool createMonikerDisplayName(char* text, size_t textCapacity, char* binding, size_t bindingCapacity) {
    const char context[] = "BraxoniaMoniker:createMonikerDisplayName";
    if (textCapacity > 0) text[0] = '\0';
    writeLog(context, "Called for binding '%s'", binding);
    translateBinding(binding, bindingCapacity);
    bool authenticated = settings().authenticatedCalls();
    if (authenticated) writeLog("BraxMk:createMonikerDisplayName", "Authenticated");
    std::vector<unsigned char> objref = jvmBootstrapObjref(binding, authenticated);
    if (objref.empty()) {
        writeLog(context, "Binding of %lu characters is too long", static_cast<unsigned long>(std::strlen(binding)));
        return false;
    }
    Base64Coder coder;
    coder.encode(objref.data(), objref.size());
    int written = std::snprintf(text, textCapacity, "objref:%s:", coder.encodedText());
    // snprintf returns the length the whole name needs without its terminator, so a value equal to
    // the capacity already means it was cut. The text is emptied so that no partial name is left.
    if (written < 0 || static_cast<size_t>(written) >= textCapacity) {
        if (textCapacity > 0) text[0] = '\0';
        writeLog(context, "Display name does not fit %lu bytes", static_cast<unsigned long>(textCapacity));
        return false;
    }
    writeLog(context, "created moniker: \"%s\"", text);
    return true;
}

}  // namespace braxmk
