// Declarations of the security support provider interface, in the Windows x64 layout.
// The Linux layer provides no security package: a module gets the function table from a
// package library it loads (in the Linux build, one that a test supplies).
#pragma once

#include "base.h"
#include "errors.h"

// Describes how to call a security package through a table of function pointers instead of linked
// functions. A caller finds the exported entry point by the name given at the end, calls it to get
// the table, and works through the slots. A credential handle comes first, because both
// context-building calls take one; the context handle they produce then goes into later rounds and
// into signing, encryption and queries. Tokens and messages travel as arrays of typed buffers
// behind a descriptor. Field order and widths are a binary contract with the package, so they
// cannot be rearranged.
typedef LONG SECURITY_STATUS;
typedef CHAR SEC_CHAR;
typedef WCHAR SEC_WCHAR;
#define SEC_ENTRY WINAPI

typedef struct _SecHandle {
    ULONG_PTR dwLower;
    ULONG_PTR dwUpper;
} SecHandle, *PSecHandle;
// Credential and context handles are the same struct under two names, so the compiler does not
// notice when one is passed for the other. Their two words mean something to the package alone;
// callers just keep them and pass their address.
typedef SecHandle CredHandle, *PCredHandle;
typedef SecHandle CtxtHandle, *PCtxtHandle;

typedef LARGE_INTEGER SECURITY_INTEGER, *PSECURITY_INTEGER;
typedef SECURITY_INTEGER TimeStamp, *PTimeStamp;

// For an output buffer, cbBuffer goes in as the capacity and comes back as the number of bytes
// written, so it must be reset before the buffer is reused. The two ULONGs fill 8 bytes, which
// puts the pointer at offset 8 without padding.
typedef struct _SecBuffer {
    ULONG cbBuffer;
    ULONG BufferType;
    void* pvBuffer;
} SecBuffer, *PSecBuffer;

// cBuffers counts array elements, not bytes. To pass one token, set ulVersion to 0, cBuffers to 1
// and pBuffers to the address of a SecBuffer of type 2.
typedef struct _SecBufferDesc {
    ULONG ulVersion;
    ULONG cBuffers;
    PSecBuffer pBuffers;
} SecBufferDesc, *PSecBufferDesc;

#define SECBUFFER_VERSION 0
#define SECBUFFER_EMPTY 0
#define SECBUFFER_DATA 1
#define SECBUFFER_TOKEN 2

// The package allocates this record, and the caller gives it back through FreeContextBuffer.
// cbMaxToken is the size to reserve for an output token. The fields before Name take 12 bytes, and
// 4 bytes of padding place it at offset 16.
typedef struct _SecPkgInfoA {
    ULONG fCapabilities;
    USHORT wVersion;
    USHORT wRPCID;
    ULONG cbMaxToken;
    SEC_CHAR* Name;
    SEC_CHAR* Comment;
} SecPkgInfoA, *PSecPkgInfoA;

// Inbound credentials serve the accepting side and outbound ones the initiating side; the third
// value is both bits together, 1 | 2 = 3.
#define SECPKG_CRED_INBOUND 0x00000001
#define SECPKG_CRED_OUTBOUND 0x00000002
#define SECPKG_CRED_BOTH 0x00000003

#define SECURITY_NATIVE_DREP 0x00000010
#define SECURITY_NETWORK_DREP 0x00000000

// These bits are combined in fContextReq; mutual authentication with confidentiality is 0x02 |
// 0x10 = 0x12. They are requests: what was granted comes back through pfContextAttr, and the
// caller has to check it there.
#define ISC_REQ_DELEGATE 0x00000001
#define ISC_REQ_MUTUAL_AUTH 0x00000002
#define ISC_REQ_REPLAY_DETECT 0x00000004
#define ISC_REQ_SEQUENCE_DETECT 0x00000008
#define ISC_REQ_CONFIDENTIALITY 0x00000010
// With this bit the package allocates the output token and the caller releases it with
// FreeContextBuffer. Without it, pvBuffer and cbBuffer must already describe the caller's own
// memory.
#define ISC_REQ_ALLOCATE_MEMORY 0x00000100
#define ISC_REQ_USE_DCE_STYLE 0x00000200

// Returns nothing, so the callback reports failure through Status.
typedef void(SEC_ENTRY* SEC_GET_KEY_FN)(void* Arg, void* Principal, ULONG KeyVer, void** Key,
                                        SECURITY_STATUS* Status);

typedef SECURITY_STATUS(SEC_ENTRY* ENUMERATE_SECURITY_PACKAGES_FN_A)(PULONG pcPackages, PSecPkgInfoA* ppPackageInfo);
typedef SECURITY_STATUS(SEC_ENTRY* QUERY_CREDENTIALS_ATTRIBUTES_FN_A)(PCredHandle phCredential, ULONG ulAttribute,
                                                                       void* pBuffer);
typedef SECURITY_STATUS(SEC_ENTRY* ACQUIRE_CREDENTIALS_HANDLE_FN_A)(SEC_CHAR* pszPrincipal, SEC_CHAR* pszPackage,
                                                                     ULONG fCredentialUse, void* pvLogonId,
                                                                     void* pAuthData, SEC_GET_KEY_FN pGetKeyFn,
                                                                     void* pvGetKeyArgument, PCredHandle phCredential,
                                                                     PTimeStamp ptsExpiry);
typedef SECURITY_STATUS(SEC_ENTRY* FREE_CREDENTIALS_HANDLE_FN)(PCredHandle phCredential);
// The first call passes a null phContext and receives the handle through phNewContext; later
// rounds pass that handle back with the peer's token in pInput, for as long as the status asks to
// continue.
typedef SECURITY_STATUS(SEC_ENTRY* INITIALIZE_SECURITY_CONTEXT_FN_A)(
    PCredHandle phCredential, PCtxtHandle phContext, SEC_CHAR* pszTargetName, ULONG fContextReq, ULONG Reserved1,
    ULONG TargetDataRep, PSecBufferDesc pInput, ULONG Reserved2, PCtxtHandle phNewContext, PSecBufferDesc pOutput,
    PULONG pfContextAttr, PTimeStamp ptsExpiry);
// Here pInput comes before the request flags, while the initiating call has it after them, so
// arguments cannot be copied from one call to the other.
typedef SECURITY_STATUS(SEC_ENTRY* ACCEPT_SECURITY_CONTEXT_FN)(PCredHandle phCredential, PCtxtHandle phContext,
                                                                PSecBufferDesc pInput, ULONG fContextReq,
                                                                ULONG TargetDataRep, PCtxtHandle phNewContext,
                                                                PSecBufferDesc pOutput, PULONG pfContextAttr,
                                                                PTimeStamp ptsExpiry);
typedef SECURITY_STATUS(SEC_ENTRY* COMPLETE_AUTH_TOKEN_FN)(PCtxtHandle phContext, PSecBufferDesc pToken);
typedef SECURITY_STATUS(SEC_ENTRY* DELETE_SECURITY_CONTEXT_FN)(PCtxtHandle phContext);
typedef SECURITY_STATUS(SEC_ENTRY* APPLY_CONTROL_TOKEN_FN)(PCtxtHandle phContext, PSecBufferDesc pInput);
typedef SECURITY_STATUS(SEC_ENTRY* QUERY_CONTEXT_ATTRIBUTES_FN_A)(PCtxtHandle phContext, ULONG ulAttribute,
                                                                   void* pBuffer);
typedef SECURITY_STATUS(SEC_ENTRY* IMPERSONATE_SECURITY_CONTEXT_FN)(PCtxtHandle phContext);
typedef SECURITY_STATUS(SEC_ENTRY* REVERT_SECURITY_CONTEXT_FN)(PCtxtHandle phContext);
typedef SECURITY_STATUS(SEC_ENTRY* MAKE_SIGNATURE_FN)(PCtxtHandle phContext, ULONG fQOP, PSecBufferDesc pMessage,
                                                       ULONG MessageSeqNo);
// The quality of protection is an output and comes last here; in MakeSignature it is an input
// before the message. The encrypt and decrypt pair differ in the same way.
typedef SECURITY_STATUS(SEC_ENTRY* VERIFY_SIGNATURE_FN)(PCtxtHandle phContext, PSecBufferDesc pMessage,
                                                         ULONG MessageSeqNo, PULONG pfQOP);
typedef SECURITY_STATUS(SEC_ENTRY* FREE_CONTEXT_BUFFER_FN)(void* pvContextBuffer);
typedef SECURITY_STATUS(SEC_ENTRY* QUERY_SECURITY_PACKAGE_INFO_FN_A)(SEC_CHAR* pszPackageName,
                                                                      PSecPkgInfoA* ppPackageInfo);
typedef SECURITY_STATUS(SEC_ENTRY* EXPORT_SECURITY_CONTEXT_FN)(PCtxtHandle phContext, ULONG fFlags,
                                                                PSecBuffer pPackedContext, void** pToken);
typedef SECURITY_STATUS(SEC_ENTRY* IMPORT_SECURITY_CONTEXT_FN_A)(SEC_CHAR* pszPackage, PSecBuffer pPackedContext,
                                                                  void* Token, PCtxtHandle phContext);
typedef SECURITY_STATUS(SEC_ENTRY* ADD_CREDENTIALS_FN_A)(PCredHandle hCredentials, SEC_CHAR* pszPrincipal,
                                                          SEC_CHAR* pszPackage, ULONG fCredentialUse,
                                                          void* pAuthData, SEC_GET_KEY_FN pGetKeyFn,
                                                          void* pvGetKeyArgument, PTimeStamp ptsExpiry);
typedef SECURITY_STATUS(SEC_ENTRY* QUERY_SECURITY_CONTEXT_TOKEN_FN)(PCtxtHandle phContext, void** Token);
typedef SECURITY_STATUS(SEC_ENTRY* ENCRYPT_MESSAGE_FN)(PCtxtHandle phContext, ULONG fQOP, PSecBufferDesc pMessage,
                                                        ULONG MessageSeqNo);
typedef SECURITY_STATUS(SEC_ENTRY* DECRYPT_MESSAGE_FN)(PCtxtHandle phContext, PSecBufferDesc pMessage,
                                                        ULONG MessageSeqNo, PULONG pfQOP);

// The entries of the first version of the table; later versions append more.
typedef struct _SECURITY_FUNCTION_TABLE_A {
    // On x64 this 4-byte field is followed by 4 bytes of padding, so the first pointer is at
    // offset 8 and the 26 pointers end at 216.
    ULONG dwVersion;
    ENUMERATE_SECURITY_PACKAGES_FN_A EnumerateSecurityPackagesA;
    QUERY_CREDENTIALS_ATTRIBUTES_FN_A QueryCredentialsAttributesA;
    ACQUIRE_CREDENTIALS_HANDLE_FN_A AcquireCredentialsHandleA;
    FREE_CREDENTIALS_HANDLE_FN FreeCredentialsHandle;
    // Keeps a place in the layout. Without it InitializeSecurityContextA would move from offset 48
    // to 40, and calls would land in the wrong function.
    void* Reserved2;
    INITIALIZE_SECURITY_CONTEXT_FN_A InitializeSecurityContextA;
    ACCEPT_SECURITY_CONTEXT_FN AcceptSecurityContext;
    COMPLETE_AUTH_TOKEN_FN CompleteAuthToken;
    DELETE_SECURITY_CONTEXT_FN DeleteSecurityContext;
    APPLY_CONTROL_TOKEN_FN ApplyControlToken;
    QUERY_CONTEXT_ATTRIBUTES_FN_A QueryContextAttributesA;
    IMPERSONATE_SECURITY_CONTEXT_FN ImpersonateSecurityContext;
    REVERT_SECURITY_CONTEXT_FN RevertSecurityContext;
    MAKE_SIGNATURE_FN MakeSignature;
    VERIFY_SIGNATURE_FN VerifySignature;
    FREE_CONTEXT_BUFFER_FN FreeContextBuffer;
    QUERY_SECURITY_PACKAGE_INFO_FN_A QuerySecurityPackageInfoA;
    // Two placeholders, at offsets 144 and 152, which keep ExportSecurityContext at 160.
    void* Reserved3;
    void* Reserved4;
    EXPORT_SECURITY_CONTEXT_FN ExportSecurityContext;
    IMPORT_SECURITY_CONTEXT_FN_A ImportSecurityContextA;
    ADD_CREDENTIALS_FN_A AddCredentialsA;
    void* Reserved8;
    QUERY_SECURITY_CONTEXT_TOKEN_FN QuerySecurityContextToken;
    ENCRYPT_MESSAGE_FN EncryptMessage;
    DECRYPT_MESSAGE_FN DecryptMessage;
} SecurityFunctionTableA, *PSecurityFunctionTableA;

// The returned table belongs to the package, so the caller does not free it, and the library must
// stay loaded while its pointers are in use.
typedef PSecurityFunctionTableA(SEC_ENTRY* INIT_SECURITY_INTERFACE_A)(void);
#define SECURITY_ENTRYPOINT_ANSIA "InitSecurityInterfaceA"
