// A security package library for the Linux build's tests (the platform layer has no NTLM).
// Its InitSecurityInterfaceA hands out a table whose entries answer as the Java test
// scripted them and record every call; credentials, contexts and package information
// blocks are counted, so a test sees what was left held. Also the natives of the test's
// zq.braxonia.ScriptedSecurity: the script, the calls, the message boxes shown.
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <jni.h>
#include <zqplat/testing.h>

#include <zq/jni/local_ref.h>
#include <zq/jni/utf_chars.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Reported as the largest token size by queryPackageInfo. A caller that sizes its output buffer
// from it is recorded with "token/2888" as that buffer.
constexpr ULONG kMaxToken = 2888;
// The dwLower of the one credentials handle handed out; credentialsName recognises a handle by it.
constexpr ULONG_PTR kCredentials = 0xC0ED;

// Guards all the state below. The table entries and natives that touch that state take it, and
// helpers such as statusOf and live expect it held: it is not recursive, so a helper that locked
// it again would deadlock.
std::mutex mutex;
std::map<std::string, LONG> script;  // entry (or step) -> the status it answers
std::vector<std::string> calls;
// A flag, not a count: a second acquire leaves it true and a single free clears it.
bool credentialsHeld = false;
std::set<ULONG_PTR> contexts;  // live context numbers
// Only ever goes up, so a deleted context's number is not given out again and a stale handle stays
// recognisable.
ULONG_PTR nextContext = 1;
// Addresses of the package information blocks handed out and not yet freed.
std::set<const void*> infoBlocks;

// Looks the entry up in the script and falls back to the normal answer. A lookup does not use the
// scripted status up, so it holds for later calls too.
LONG statusOf(const std::string& entry, LONG normal) {
    auto found = script.find(entry);
    return found != script.end() ? found->second : normal;
}

std::string text(const char* s) { return s != nullptr ? s : "null"; }
std::string present(const void* p) { return p != nullptr ? "set" : "null"; }
// Two lowercase digits for each byte. Reading through unsigned char keeps a byte such as 0xFF at
// "ff" instead of a sign-extended value that would not fit the three characters.
std::string hex(const void* bytes, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", static_cast<const unsigned char*>(bytes)[i]);
        out += two;
    }
    return out;
}

// "C" only while the credentials are held, so the same handle reads "unknown" once it has been
// freed.
std::string credentialsName(PCredHandle h) {
    if (h == nullptr) return "null";
    return credentialsHeld && h->dwLower == kCredentials ? "C" : "unknown";
}
// Both halves must match: dwUpper is the mark initializeContext sets, and dwLower must still be in
// contexts. A zeroed handle or one already deleted is therefore not live.
bool live(PCtxtHandle h) { return h != nullptr && contexts.count(h->dwLower) != 0 && h->dwUpper == 0xC7; }
std::string contextName(PCtxtHandle h) {
    if (h == nullptr) return "null";
    return live(h) ? "X" + std::to_string(h->dwLower) : "unknown";
}
// Input buffers with their bytes, output buffers with their sizes.
std::string buffers(PSecBufferDesc d, bool withBytes) {
    // An output descriptor with one token buffer of 2888 bytes gives "v0[token/2888]"; with bytes
    // asked for, the hex digits follow a colon instead.
    if (d == nullptr) return "none";
    std::string out = "v" + std::to_string(d->ulVersion) + "[";
    for (ULONG i = 0; i < d->cBuffers; ++i) {
        const SecBuffer& b = d->pBuffers[i];
        if (i > 0) out += ",";
        out += b.BufferType == SECBUFFER_TOKEN ? "token" : "type" + std::to_string(b.BufferType);
        out += withBytes ? ":" + hex(b.pvBuffer, b.cbBuffer) : "/" + std::to_string(b.cbBuffer);
    }
    return out + "]";
}

// "NTLMSSP\0", the message type and one byte that tells the tokens apart.
void writeToken(PSecBufferDesc out, unsigned char type, unsigned char tag) {
    // Thirteen bytes: eight of signature, the type as a little-endian 32-bit number, then the tag.
    const unsigned char token[] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, type, 0, 0, 0, tag};
    SecBuffer& b = out->pBuffers[0];
    // cbBuffer comes in as the room available and goes out as the length written. A buffer with
    // less than 13 bytes of room is left as it was.
    if (b.cbBuffer < sizeof token) return;
    std::memcpy(b.pvBuffer, token, sizeof token);
    b.cbBuffer = sizeof token;
}

SECURITY_STATUS SEC_ENTRY acquireCredentials(SEC_CHAR* principal, SEC_CHAR* package, ULONG use, void* logonId,
                                             void* authData, SEC_GET_KEY_FN getKey, void*, PCredHandle credentials,
                                             PTimeStamp) {
    std::lock_guard<std::mutex> lock(mutex);
    // Recorded before the status is chosen, so a call scripted to fail shows up as well.
    calls.push_back("AcquireCredentialsHandleA principal=" + text(principal) + " package=" + text(package) +
                    " use=" + std::to_string(use) + " logon=" + present(logonId) + " auth=" + present(authData) +
                    " key=" + present(reinterpret_cast<void*>(getKey)));
    LONG status = statusOf("AcquireCredentialsHandleA", SEC_E_OK);
    // Any status but SEC_E_OK leaves the caller's handle and the held flag untouched.
    if (status == SEC_E_OK) {
        *credentials = {kCredentials, 0};
        credentialsHeld = true;
    }
    return status;
}

SECURITY_STATUS SEC_ENTRY freeCredentials(PCredHandle credentials) {
    std::lock_guard<std::mutex> lock(mutex);
    // Must come before the flag is cleared, or a valid free would be recorded as "unknown".
    calls.push_back("FreeCredentialsHandle " + credentialsName(credentials));
    if (credentialsName(credentials) != "C") return SEC_E_INVALID_HANDLE;
    credentialsHeld = false;
    return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY queryPackageInfo(SEC_CHAR* name, PSecPkgInfoA* info) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back("QuerySecurityPackageInfoA package=" + text(name));
    LONG status = statusOf("QuerySecurityPackageInfoA", SEC_E_OK);
    if (status == SEC_E_OK) {
        // The strings are static and shared by all blocks. Only the structure is allocated, so
        // deleting it in freeContextBuffer is enough.
        static SEC_CHAR ntlm[] = "NTLM", comment[] = "scripted";
        *info = new SecPkgInfoA{0, 1, 10, kMaxToken, ntlm, comment};
        infoBlocks.insert(*info);
    }
    return status;
}

SECURITY_STATUS SEC_ENTRY freeContextBuffer(void* block) {
    std::lock_guard<std::mutex> lock(mutex);
    // Taking the address out of the set first makes a second free of the same block an "unknown"
    // one that does not reach the delete.
    bool known = infoBlocks.erase(block) != 0;
    calls.push_back(std::string("FreeContextBuffer ") + (known ? "package info" : "unknown"));
    if (!known) return SEC_E_INVALID_HANDLE;
    delete static_cast<SecPkgInfoA*>(block);
    return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY initializeContext(PCredHandle credentials, PCtxtHandle context, SEC_CHAR* target,
                                            ULONG flags, ULONG, ULONG representation, PSecBufferDesc input, ULONG,
                                            PCtxtHandle newContext, PSecBufferDesc output, PULONG, PTimeStamp) {
    std::lock_guard<std::mutex> lock(mutex);
    char flagText[16];
    std::snprintf(flagText, sizeof flagText, "0x%x", static_cast<unsigned>(flags));
    // "same" means the caller updates its context in place, as authenticate does in
    // token_exchange.cpp; "fresh" means a separate handle receives the context, as in a first
    // call.
    calls.push_back("InitializeSecurityContextA credentials=" + credentialsName(credentials) +
                    " context=" + contextName(context) + " target=" + text(target) + " flags=" + flagText +
                    " representation=" + std::to_string(representation) + " input=" + buffers(input, true) +
                    " new=" + (newContext == nullptr ? "null" : newContext == context ? "same" : "fresh") +
                    " output=" + buffers(output, false));
    // Handles are checked before the script is consulted, so a scripted success cannot hide a
    // wrong one. A null context is allowed because it asks for the first step.
    if (credentialsName(credentials) != "C" || (context != nullptr && !live(context))) return SEC_E_INVALID_HANDLE;
    if (context == nullptr) {
        // SEC_I_CONTINUE_NEEDED is a positive status and errors are negative, so the sign decides
        // whether a context is made. On an error newContext and the output stay untouched.
        LONG status = statusOf("negotiate", SEC_I_CONTINUE_NEEDED);
        if (status >= 0) {  // a context is made, even by a call that completes at once
            *newContext = {nextContext++, 0xC7};
            contexts.insert(newContext->dwLower);
            writeToken(output, 1, static_cast<unsigned char>(newContext->dwLower));
        }
        return status;
    }
    LONG status = statusOf("authenticate", SEC_E_OK);
    // The tag is the context's number cut to one byte, the same as in its first token: context 1
    // gives type 1 tag 1, then type 3 tag 1. The context stays live until deleteContext, even when
    // this step fails.
    if (status == SEC_E_OK) writeToken(output, 3, static_cast<unsigned char>(context->dwLower));
    return status;
}

SECURITY_STATUS SEC_ENTRY deleteContext(PCtxtHandle context) {
    std::lock_guard<std::mutex> lock(mutex);
    // Recorded while the context is still in the set, so a valid delete shows its number, such as
    // "X1".
    calls.push_back("DeleteSecurityContext " + contextName(context));
    if (!live(context)) return SEC_E_INVALID_HANDLE;
    contexts.erase(context->dwLower);
    return SEC_E_OK;
}

SecurityFunctionTableA table() {
    // Value-initialised, so the entries not set below are null. Code under test that needs another
    // entry needs it added here first.
    SecurityFunctionTableA t{};
    t.dwVersion = 1;
    t.AcquireCredentialsHandleA = acquireCredentials;
    t.FreeCredentialsHandle = freeCredentials;
    t.InitializeSecurityContextA = initializeContext;
    t.DeleteSecurityContext = deleteContext;
    t.FreeContextBuffer = freeContextBuffer;
    t.QuerySecurityPackageInfoA = queryPackageInfo;
    return t;
}

jobjectArray strings(JNIEnv* env, const std::vector<std::string>& lines) {
    zq::jni::LocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    // If the array cannot be made, the result is null with a Java exception pending, and the loop
    // below makes no further JNI calls.
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass.get(), nullptr);
    for (size_t i = 0; out != nullptr && i < lines.size(); ++i) {
        zq::jni::LocalRef<jstring> line(env, env->NewStringUTF(lines[i].c_str()));
        env->SetObjectArrayElement(out, static_cast<jsize>(i), line.get());
    }
    return out;
}

}  // namespace

extern "C" {

PSecurityFunctionTableA SEC_ENTRY InitSecurityInterfaceA() {
    // Built once and kept for the life of the library, so a caller may hold on to the returned
    // pointer.
    static SecurityFunctionTableA functions = table();
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back("InitSecurityInterfaceA");
    // The script value is a last-error number here, not a security status: 5 gives a null table
    // and a last error of 5, and 0 brings the table back.
    LONG error = statusOf("InitSecurityInterfaceA", 0);
    if (error == 0) return &functions;
    SetLastError(static_cast<DWORD>(error));
    return nullptr;
}

// The status an entry ("AcquireCredentialsHandleA", "QuerySecurityPackageInfoA") or a token
// step ("negotiate", "authenticate") answers from now on; for "InitSecurityInterfaceA" a
// last-error number that makes it answer no table.
JNIEXPORT void JNICALL Java_zq_braxonia_ScriptedSecurity_script(JNIEnv* env, jclass, jstring entry, jint status) {
    zq::jni::UtfChars name(env, entry);
    if (!name) return;
    std::lock_guard<std::mutex> lock(mutex);
    // Replaces an earlier status and stays until replaced itself. To get the normal first step
    // back, a test must script "negotiate" with SEC_I_CONTINUE_NEEDED, as 0 would complete the
    // exchange at once.
    script[name.c_str()] = status;
}

// The calls since the last time, oldest first.
JNIEXPORT jobjectArray JNICALL Java_zq_braxonia_ScriptedSecurity_calls(JNIEnv* env, jclass) {
    std::vector<std::string> taken;
    {
        // The list is swapped out under the lock and turned into Java strings after it is
        // released, so entries called meanwhile need not wait for JNI. Each call is handed out
        // once.
        std::lock_guard<std::mutex> lock(mutex);
        taken.swap(calls);
    }
    return strings(env, taken);
}

// What the package still holds for its callers: "credentials=<0|1> contexts=<n> blocks=<n>".
JNIEXPORT jstring JNICALL Java_zq_braxonia_ScriptedSecurity_held(JNIEnv* env, jclass) {
    // Only reads the state, so a test may ask repeatedly; after everything is given back the three
    // numbers are 0.
    std::lock_guard<std::mutex> lock(mutex);
    std::string held = "credentials=" + std::to_string(credentialsHeld ? 1 : 0) +
                       " contexts=" + std::to_string(contexts.size()) + " blocks=" + std::to_string(infoBlocks.size());
    return env->NewStringUTF(held.c_str());
}

// "caption|text|type" of each message box shown since the last time.
JNIEXPORT jobjectArray JNICALL Java_zq_braxonia_ScriptedSecurity_messageBoxes(JNIEnv* env, jclass) {
    // The boxes are kept by the platform layer, not in the state above, so the mutex is not taken.
    // They are copied before the layer's list is cleared.
    std::vector<std::string> lines;
    for (const zqplat::ShownMessageBox& box : zqplat::shownMessageBoxes())
        lines.push_back(box.caption + "|" + box.text + "|" + std::to_string(box.type));
    zqplat::clearShownMessageBoxes();
    return strings(env, lines);
}

}  // extern "C"
