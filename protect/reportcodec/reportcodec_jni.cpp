// JNI entry of reportcodec: byte array in, plain byte array out; failures become Java
// exceptions, never an end of the server's process.
#include <jni.h>

#include <cstdio>
#include <string>

#include <zq/jni/array_elements.h>

#include "report_decoder.h"
#include "report_key.h"

using namespace zq::reportcodec;

namespace {

// ThrowNew only marks the exception as pending and C++ runs on, so callers return at once. If the
// class is not found, FindClass has left its own exception pending.
void Throw(JNIEnv* env, const char* className, const std::string& text) {
    jclass type = env->FindClass(className);
    if (type != nullptr) env->ThrowNew(type, text.c_str());
}

// What is wrong with the key setting, and what to do.
std::string KeyProblemText(KeyProblem problem, const std::string& where) {
    std::string variable = kKeyFileVariable;
    switch (problem) {
    case KeyProblem::NamedFileMissing:
        return "reportcodec: the report key file " + where + " named by " + variable +
               " does not exist; create it or correct the variable";
    case KeyProblem::Unreadable:
        return "reportcodec: the report key file " + where + " could not be read; make it readable for the server's account";
    case KeyProblem::Malformed:
        return "reportcodec: the report key file " + where + " does not hold the key as 16 hexadecimal digits";
    case KeyProblem::NoFile:
    case KeyProblem::None: break;
    }
    // For NoFile, where is the default path beside the library, so the message tells the
    // administrator where to put the file.
    return "reportcodec: the report key is not configured; put its 16 hexadecimal digits in " + where +
           " or name that file in " + variable;
}

}  // namespace

// Each failure returns null with a Java exception pending. Once the key is loaded, every way out
// passes a WipeKey of the local copy.
extern "C" JNIEXPORT jbyteArray JNICALL Java_zarquellon_util_ReportDecoder_getReport(JNIEnv* env, jclass,
                                                                                     jbyteArray data) {
    if (data == nullptr) {
        Throw(env, "java/lang/NullPointerException", "getReport: the protected report data is null");
        return nullptr;
    }
    unsigned char fixed[kFixedKeyLength];
    std::string where;
    // LoadFixedKey writes fixed only on success, so this exit has nothing to wipe.
    if (KeyProblem problem = LoadFixedKey(fixed, where); problem != KeyProblem::None) {
        Throw(env, "java/lang/IllegalStateException", KeyProblemText(problem, where));
        return nullptr;
    }
    jsize length = env->GetArrayLength(data);
    std::vector<unsigned char> plain;
    DecodeStatus status;
    {
        // The inner block ends the life of elements before any exception is raised for the status
        // and before the result array is made. plain lives outside it because it is needed
        // afterwards.
        zq::jni::ByteArrayElements elements(env, data);
        elements.abandon();  // read only: nothing to copy back
        if (!elements) {
            WipeKey(fixed, sizeof fixed);
            return nullptr;  // OutOfMemoryError is pending
        }
        status = doit(reinterpret_cast<const unsigned char*>(elements.get()), static_cast<std::size_t>(length), fixed,
                      plain);
    }
    // Stands before the switch because its error cases return.
    WipeKey(fixed, sizeof fixed);
    switch (status) {
    case DecodeStatus::Ok:
        break;
    case DecodeStatus::ShorterThanHeader:
        Throw(env, "java/lang/IllegalArgumentException",
              "getReport: protected report data of " + std::to_string(length) +
                  " bytes is shorter than its 12-byte header");
        return nullptr;
    // 25 bytes of data leave a body of 13, which is the number the message shows.
    case DecodeStatus::PartialBlock:
        Throw(env, "java/lang/IllegalArgumentException",
              "getReport: the protected report body of " + std::to_string(length - 12) +
                  " bytes is not a whole number of 8-byte blocks");
        return nullptr;
    case DecodeStatus::OutOfMemory:
        Throw(env, "java/lang/OutOfMemoryError", "getReport: no memory to decipher the report");
        return nullptr;
    }
    // plain is at least 12 bytes shorter than the input array, whose length was a jsize, so the
    // cast cannot overflow. A report with nothing left gives an empty array, not null.
    jbyteArray result = env->NewByteArray(static_cast<jsize>(plain.size()));
    // NewByteArray has already left an OutOfMemoryError pending.
    if (result == nullptr) return nullptr;
    if (!plain.empty())
        env->SetByteArrayRegion(result, 0, static_cast<jsize>(plain.size()), reinterpret_cast<const jbyte*>(plain.data()));
    return result;
}
