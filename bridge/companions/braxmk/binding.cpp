/*
 * Replaces the host name in a binding with its IPv4 address, inside the caller's buffer. The text
 * is split at the first bracket, the host is looked up through Winsock, and the port part is put
 * back unchanged.
 */
#include "binding.h"

#include <winsock2.h>
#include <zq/ascii.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "log.h"

namespace braxmk {

namespace {
const char context[] = "BraxoniaMonikor - convert";
// A binding's host part holds at most 63 characters, its bracketed port part at most 15.
constexpr size_t maxHost = 63;
constexpr size_t maxPort = 15;
}  // namespace

void translateBinding(char* binding, size_t capacity) {
    int a, b, c, d;
    if (std::sscanf(binding, "%d.%d.%d.%d", &a, &b, &c, &d) == 4) return;
    std::string text = binding;
    size_t bracket = text.find('[');
    std::string host = text.substr(0, bracket);
    std::string port = bracket == std::string::npos ? std::string() : text.substr(bracket);
    if (host.size() > maxHost || port.size() > maxPort) {
        writeLog(context, "Binding '%s' has a host over %u or a port over %u characters: not translated", binding,
                 static_cast<unsigned>(maxHost), static_cast<unsigned>(maxPort));
        return;
    }
    // Winsock must be started before gethostname and gethostbyname; WSACleanup below balances it.
    WSADATA data;
    if (WSAStartup(0x0302, &data) != 0) return;
    if (zq::equalsNoCase(host, "localhost")) {
        char name[256] = {};
        if (gethostname(name, sizeof name) == 0) host = name;
    }
    hostent* entry = gethostbyname(host.c_str());
    if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
        writeLog(context, "Unknown host %s", host.c_str());
    } else {
        in_addr address;
        std::memcpy(&address, entry->h_addr_list[0], sizeof address);
        std::string translated = std::string(inet_ntoa(address)) + port;
        // Strictly less, to leave room for the terminator: 14 characters need a capacity of 15.
        if (translated.size() < capacity) {
            std::memcpy(binding, translated.c_str(), translated.size() + 1);
            writeLog(context, "Translated binding to '%s'", binding);
        }
    }
    WSACleanup();
}

}  // namespace braxmk
