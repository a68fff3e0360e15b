// The security support provider declarations: the same x64 layout and constants from the
// system's header (Windows build) and from ours (Linux build). A package library's function
// table is read at these offsets.
#include <gtest/gtest.h>
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>

#include <cstddef>

namespace {

// Compares what the compiler laid out with fixed x64 numbers, where pointers take 8 bytes and are
// aligned to 8. SecPkgInfoA shows the padding: its smaller fields end at 12, so Name moves up to
// 16, Comment follows at 24 and the whole is 32 bytes.
TEST(SecurityInterface, StructuresHaveTheX64Layout) {
    struct Field {
        size_t actual;
        size_t expected;
        const char* name;
    } fields[] = {
        {sizeof(SecHandle), 16, "sizeof SecHandle"},
        {offsetof(SecHandle, dwUpper), 8, "SecHandle.dwUpper"},
        {sizeof(TimeStamp), 8, "sizeof TimeStamp"},
        {sizeof(SecBuffer), 16, "sizeof SecBuffer"},
        {offsetof(SecBuffer, BufferType), 4, "SecBuffer.BufferType"},
        {offsetof(SecBuffer, pvBuffer), 8, "SecBuffer.pvBuffer"},
        {sizeof(SecBufferDesc), 16, "sizeof SecBufferDesc"},
        {offsetof(SecBufferDesc, cBuffers), 4, "SecBufferDesc.cBuffers"},
        {offsetof(SecBufferDesc, pBuffers), 8, "SecBufferDesc.pBuffers"},
        {sizeof(SecPkgInfoA), 32, "sizeof SecPkgInfoA"},
        {offsetof(SecPkgInfoA, wVersion), 4, "SecPkgInfoA.wVersion"},
        {offsetof(SecPkgInfoA, wRPCID), 6, "SecPkgInfoA.wRPCID"},
        {offsetof(SecPkgInfoA, cbMaxToken), 8, "SecPkgInfoA.cbMaxToken"},
        {offsetof(SecPkgInfoA, Name), 16, "SecPkgInfoA.Name"},
        {offsetof(SecPkgInfoA, Comment), 24, "SecPkgInfoA.Comment"},
    };
    // All rows share this one check, so the name is what tells a failing row apart.
    for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
}

// Only some entries are listed, but a listed one also guards those before it: leaving out or
// adding an entry earlier in the table would shift it by 8 bytes. DecryptMessage in slot 26 must
// be at 208.
TEST(SecurityInterface, FunctionTableEntriesAreAtTheSystemOffsets) {
    // Entry n (after the version word) is at 8 * n.
    struct Entry {
        size_t actual;
        // Counted from 1, because the 4-byte version word and its padding take up the first 8
        // bytes.
        size_t slot;
        const char* name;
    } entries[] = {
        {offsetof(SecurityFunctionTableA, EnumerateSecurityPackagesA), 1, "EnumerateSecurityPackagesA"},
        {offsetof(SecurityFunctionTableA, AcquireCredentialsHandleA), 3, "AcquireCredentialsHandleA"},
        {offsetof(SecurityFunctionTableA, FreeCredentialsHandle), 4, "FreeCredentialsHandle"},
        {offsetof(SecurityFunctionTableA, InitializeSecurityContextA), 6, "InitializeSecurityContextA"},
        {offsetof(SecurityFunctionTableA, AcceptSecurityContext), 7, "AcceptSecurityContext"},
        {offsetof(SecurityFunctionTableA, DeleteSecurityContext), 9, "DeleteSecurityContext"},
        {offsetof(SecurityFunctionTableA, QueryContextAttributesA), 11, "QueryContextAttributesA"},
        {offsetof(SecurityFunctionTableA, FreeContextBuffer), 16, "FreeContextBuffer"},
        {offsetof(SecurityFunctionTableA, QuerySecurityPackageInfoA), 17, "QuerySecurityPackageInfoA"},
        {offsetof(SecurityFunctionTableA, ExportSecurityContext), 20, "ExportSecurityContext"},
        {offsetof(SecurityFunctionTableA, QuerySecurityContextToken), 24, "QuerySecurityContextToken"},
        {offsetof(SecurityFunctionTableA, DecryptMessage), 26, "DecryptMessage"},
    };
    // The 8 is the size of a function pointer on x64, so this holds for 64-bit builds only.
    for (const Entry& e : entries) EXPECT_EQ(e.actual, 8 * e.slot) << e.name;
}

// The status codes are signed, and the failures have the top bit set. The cast to DWORD lets them
// be compared with their usual hexadecimal form. SEC_I_CONTINUE_NEEDED lacks that bit, so it
// counts as a success and not as a failure.
TEST(SecurityInterface, ConstantsHaveTheSystemValues) {
    struct Constant {
        DWORD actual;
        // For the row that joins three request flags this is their sum: 0x1 + 0x2 + 0x200 = 0x203.
        // A wrong value in one of them changes the total.
        DWORD expected;
        const char* name;
    } constants[] = {
        {static_cast<DWORD>(SEC_E_OK), 0, "SEC_E_OK"},
        {static_cast<DWORD>(SEC_I_CONTINUE_NEEDED), 0x00090312, "SEC_I_CONTINUE_NEEDED"},
        {static_cast<DWORD>(SEC_E_INVALID_HANDLE), 0x80090301, "SEC_E_INVALID_HANDLE"},
        {static_cast<DWORD>(SEC_E_INVALID_TOKEN), 0x80090308, "SEC_E_INVALID_TOKEN"},
        {static_cast<DWORD>(SEC_E_SECPKG_NOT_FOUND), 0x80090305, "SEC_E_SECPKG_NOT_FOUND"},
        {static_cast<DWORD>(SEC_E_NO_CREDENTIALS), 0x8009030E, "SEC_E_NO_CREDENTIALS"},
        {static_cast<DWORD>(SEC_E_LOGON_DENIED), 0x8009030C, "SEC_E_LOGON_DENIED"},
        {SECPKG_CRED_OUTBOUND, 2, "SECPKG_CRED_OUTBOUND"},
        {SECBUFFER_TOKEN, 2, "SECBUFFER_TOKEN"},
        {SECBUFFER_VERSION, 0, "SECBUFFER_VERSION"},
        {SECURITY_NETWORK_DREP, 0, "SECURITY_NETWORK_DREP"},
        {ISC_REQ_DELEGATE | ISC_REQ_MUTUAL_AUTH | ISC_REQ_USE_DCE_STYLE, 0x203, "delegate, mutual, DCE style"},
    };
    for (const Constant& c : constants) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
