// Loads authshim.dll as a process does and calls its negotiate native once, with just
// enough of a JNI environment for that call (no Windows JVM here). Prints the token in
// hexadecimal for an independent NTLM parser, and whether the object's `context` was set.
//   negotiate_dump <authshim.dll>
#include <windows.h>
#include <jni.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct NativeAuthObject {
    jlong context = 0;
};
struct ByteArray {
    std::vector<jbyte> bytes;
};

// Only the address matters; the accessors below ignore the id and go straight to the object's one
// field.
char contextField;  // its address is the field's id
NativeAuthObject* object(jobject o) { return reinterpret_cast<NativeAuthObject*>(o); }

// Entries not assigned here stay null, so a JNI function newly called by the negotiate path needs
// an entry here first.
JNINativeInterface_ functions() {
    JNINativeInterface_ t{};
    // The object stands in for its own class, which works because GetFieldID below never looks at
    // the class.
    t.GetObjectClass = [](JNIEnv*, jobject o) { return reinterpret_cast<jclass>(o); };
    t.DeleteLocalRef = [](JNIEnv*, jobject) {};
    t.ExceptionClear = [](JNIEnv*) {};
    t.GetFieldID = [](JNIEnv*, jclass, const char* name, const char* signature) -> jfieldID {
        bool found = std::strcmp(name, "context") == 0 && std::strcmp(signature, "J") == 0;
        return found ? reinterpret_cast<jfieldID>(&contextField) : nullptr;
    };
    t.GetLongField = [](JNIEnv*, jobject o, jfieldID) { return object(o)->context; };
    t.SetLongField = [](JNIEnv*, jobject o, jfieldID, jlong value) { object(o)->context = value; };
    t.NewByteArray = [](JNIEnv*, jsize length) {
        return reinterpret_cast<jbyteArray>(new ByteArray{std::vector<jbyte>(static_cast<size_t>(length))});
    };
    t.SetByteArrayRegion = [](JNIEnv*, jbyteArray a, jsize start, jsize length, const jbyte* bytes) {
        std::memcpy(reinterpret_cast<ByteArray*>(a)->bytes.data() + start, bytes, static_cast<size_t>(length));
    };
    // A weak reference is the object pointer itself, so IsSameObject can compare plain addresses
    // and there is nothing to delete.
    t.NewWeakGlobalRef = [](JNIEnv*, jobject o) { return static_cast<jweak>(o); };
    t.DeleteWeakGlobalRef = [](JNIEnv*, jweak) {};
    t.IsSameObject = [](JNIEnv*, jobject a, jobject b) -> jboolean { return a == b ? JNI_TRUE : JNI_FALSE; };
    return t;
}

}  // namespace

// Exits with 2 for wrong usage, 1 when the load, the export or the token fails, and 0 once a token
// is printed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: negotiate_dump <authshim.dll>\n");
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    if (library == nullptr) {
        std::printf("load failed %lu\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    using Negotiate = jbyteArray(JNICALL*)(JNIEnv*, jobject);
    auto negotiate = reinterpret_cast<Negotiate>(
        reinterpret_cast<void*>(GetProcAddress(library, "Java_com_orvik_braxonia_NativeAuth_getNegociateMessage")));
    if (negotiate == nullptr) {
        std::printf("no negotiate export\n");
        return 1;
    }
    JNINativeInterface_ table = functions();
    // In C++ a JNIEnv forwards its calls through functions, so pointing it at the table is enough;
    // the table must outlive the native call.
    JNIEnv env{};
    env.functions = &table;
    NativeAuthObject self;
    auto* token = reinterpret_cast<ByteArray*>(negotiate(&env, reinterpret_cast<jobject>(&self)));
    if (token == nullptr) {
        std::printf("no token\n");
        return 1;
    }
    std::printf("token ");
    // jbyte is signed: without the cast, -1 would widen to an int and print as ffffffff, not ff.
    for (jbyte b : token->bytes) std::printf("%02x", static_cast<unsigned char>(b));
    // A nonzero value means the native parked its context and stored the handle's address in the
    // object.
    std::printf("\ncontext %s\n", self.context != 0 ? "set" : "zero");
    // The array came from new in the NewByteArray entry, and no JVM is there to collect it.
    delete token;
    return 0;
}
