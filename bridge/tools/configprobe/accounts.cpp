#include "accounts.h"

#include <sddl.h>
#include <zq/module.h>

#include <vector>

#include "report_log.h"

namespace configprobe {

namespace {

struct Account {
    std::string domain, name;
    SID_NAME_USE use = SidTypeUnknown;
    DWORD error = 0;  // of LookupAccountSid; 0 when found
};

Account lookUp(PSID sid) {
    Account account;
    char name[256] = {}, domain[256] = {};
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    if (!LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &account.use)) {
        account.error = GetLastError();
        return account;
    }
    account.domain = domain;
    account.name = name;
    return account;
}

// One line for an account of the token, by its kind.
void printSid(const char* prefix, PSID sid) {
    const Account account = lookUp(sid);
    if (account.error != 0) {
        LogProblem("%s\n", systemErrorText(account.error).c_str());
        LogProblem("Could not print sid\n");
        return;
    }
    const char* kind = nullptr;
    switch (account.use) {
    case SidTypeUser: kind = "USER"; break;
    case SidTypeGroup:
    case SidTypeWellKnownGroup: kind = "GROUP"; break;
    case SidTypeAlias: kind = "ALIAS"; break;
    default: LogLine("unexpected sid type: %d\n", static_cast<int>(account.use)); return;
    }
    LogLine("%s%s:%s\\%s\n", prefix, kind, account.domain.c_str(), account.name.c_str());
}

// A token information block, grown to the size the token asks for; empty on failure.
std::vector<BYTE> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetTokenInformation(token, what, block.data(), size, &size)) return {};
    return block;
}

}  // namespace

std::string systemErrorText(DWORD error) {
    char buffer[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

void PrintTokenUserAndGroups() {
    zq::UniqueHandle token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put())) {
        if (GetLastError() != ERROR_NO_TOKEN || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
            return;
        }
    }
    const std::vector<BYTE> user = tokenInformation(token.get(), TokenUser);
    if (user.empty()) {
        LogProblem("Could not get user info\n");
        return;
    }
    printSid("", reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
    const std::vector<BYTE> groups = tokenInformation(token.get(), TokenGroups);
    if (groups.empty()) {
        LogProblem("Could not get group info\n");
        return;
    }
    const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
    for (DWORD i = 0; i < list->GroupCount; ++i) {
        const DWORD attributes = list->Groups[i].Attributes;
        if (attributes < 256 && (attributes & SE_GROUP_ENABLED) != 0) printSid("  ", list->Groups[i].Sid);
    }
}

void PrintPermissionValue(HKEY key, const std::string& name, const std::string& prefix) {
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size);
    std::vector<BYTE> data(size);
    if (rc == ERROR_SUCCESS) rc = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, data.data(), &size);
    // Bytes that are no self-relative descriptor would send the descriptor functions
    // past the value's end.
    auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(data.data());
    if (rc == ERROR_SUCCESS && (size < SECURITY_DESCRIPTOR_MIN_LENGTH || !IsValidSecurityDescriptor(descriptor) ||
                                GetSecurityDescriptorLength(descriptor) > size)) {
        rc = ERROR_INVALID_SECURITY_DESCR;
    }
    if (rc != ERROR_SUCCESS) {
        LogProblem("%s(%d)\n", systemErrorText(static_cast<DWORD>(rc)).c_str(), static_cast<int>(rc));
        return;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || acl == nullptr) {
        LogProblem("Access is denied to everyone\n");
        return;
    }
    ACL_SIZE_INFORMATION sizes{};
    if (!GetAclInformation(acl, &sizes, sizeof sizes, AclSizeInformation)) {
        LogProblem("Could not get AclSizeInformation\n");
        return;
    }
    for (DWORD i = 0; i < sizes.AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(acl, i, &entry)) continue;
        const BYTE type = static_cast<const ACE_HEADER*>(entry)->AceType;
        if (type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE) continue;
        // Allowed and denied entries share one layout: header, mask, then the SID.
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
        Account account = lookUp(sid);
        if (account.error != 0) {
            char* text = nullptr;
            if (ConvertSidToStringSidA(sid, &text)) {
                account.name = text;
                LocalFree(text);
            }
        }
        // Two blanks after "for" in the allowed line, kept on purpose: the lines line up.
        LogLine(type == ACCESS_ALLOWED_ACE_TYPE ? "%s%sAccess enabled for  %s\\%s\n" : "%s%sAccess disabled for %s\\%s\n",
                prefix.c_str(), "  ", account.domain.c_str(), account.name.c_str());
    }
}

}  // namespace configprobe
