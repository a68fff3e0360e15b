// Runs a Java main class in a JVM of this program's own making, without the JDK launcher,
// whose library search path finds the JDK's own libraries by their bare names. Every
// option before "--" goes to the JVM (-Xcheck:jni is added); then the class and its
// arguments.
//   bare_jvm_host <libjvm.so> [options...] -- <main class> [arguments...]
#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bare_jvm_host <libjvm.so> [options...] -- <main class> [arguments...]\n");
        return 2;
    }
    void* jvmLibrary = dlopen(argv[1], RTLD_NOW);
    using CreateFn = jint(JNICALL*)(JavaVM**, void**, void*);
    auto create = jvmLibrary != nullptr ? reinterpret_cast<CreateFn>(dlsym(jvmLibrary, "JNI_CreateJavaVM")) : nullptr;
    if (create == nullptr) {
        std::fprintf(stderr, "bare_jvm_host: %s\n", dlerror());
        return 2;
    }
    std::vector<JavaVMOption> options{{const_cast<char*>("-Xcheck:jni"), nullptr}};
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) options.push_back({argv[i], nullptr});
    if (i + 1 >= argc) {
        std::fprintf(stderr, "bare_jvm_host: no main class\n");
        return 2;
    }
    JavaVMInitArgs init{JNI_VERSION_1_8, static_cast<jint>(options.size()), options.data(), JNI_FALSE};
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &init) != JNI_OK) {
        std::fprintf(stderr, "bare_jvm_host: the JVM was not created\n");
        return 2;
    }
    std::string className = argv[i + 1];
    for (char& c : className) c = c == '.' ? '/' : c;
    jclass mainClass = env->FindClass(className.c_str());
    jmethodID mainMethod = mainClass != nullptr ? env->GetStaticMethodID(mainClass, "main", "([Ljava/lang/String;)V") : nullptr;
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray args = mainMethod != nullptr ? env->NewObjectArray(argc - i - 2, stringClass, nullptr) : nullptr;
    for (int a = i + 2; args != nullptr && a < argc; ++a) {
        jstring arg = env->NewStringUTF(argv[a]);
        env->SetObjectArrayElement(args, a - i - 2, arg);
        env->DeleteLocalRef(arg);
    }
    if (args != nullptr) env->CallStaticVoidMethod(mainClass, mainMethod, args);
    int rc = 0;
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        rc = 1;
    }
    // DestroyJavaVM waits for the other Java threads, as the launcher does; System.exit
    // in the program ends the process before that.
    vm->DestroyJavaVM();
    return rc;
}
