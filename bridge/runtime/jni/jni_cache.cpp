/*
 * Resolves the Java classes, methods and fields the bridge uses into jniCache, driven by one table
 * built at compile time from jni_members.def. The macros turn the entries of that list into
 * JniLookup rows holding pointers to JniCache members, and kLookups numbers the rows. initJniCache
 * walks them in order, and lookUp stores each result through its member pointer. A class row must
 * precede the rows of its members, because those read the class from the cache.
 */
#include "jni/jni_cache.h"

#include <array>
#include <cstdio>

#include <zq/jni/local_ref.h>

namespace nativeinvoke {

JniCache jniCache;

namespace {

constexpr bool Jni12Only = true;

// The entry's name fills both name slots, and number stays 0 until kLookups sets it.
constexpr JniLookup classRow(const char* name, jclass JniCache::*entry, const char* entryName, bool jni12Only = false) {
    return {0, LookupKind::Class, name, nullptr, entryName, entry, entryName, nullptr, nullptr, jni12Only};
}

constexpr JniLookup methodRow(LookupKind kind, jclass JniCache::*cls, const char* clsName, const char* name,
                              const char* signature, jmethodID JniCache::*entry, const char* entryName,
                              bool jni12Only = false) {
    return {0, kind, name, signature, entryName, cls, clsName, entry, nullptr, jni12Only};
}

constexpr JniLookup fieldRow(jclass JniCache::*cls, const char* clsName, const char* name, const char* signature,
                             jfieldID JniCache::*entry, const char* entryName) {
    return {0, LookupKind::Field, name, signature, entryName, cls, clsName, nullptr, entry, false};
}

// __VA_OPT__ adds the comma only when a row has a further argument; without one, jni12Only keeps
// its default of false.
#define ZQ_CLASS(name, entry, ...) classRow(name, &JniCache::entry, #entry __VA_OPT__(, ) __VA_ARGS__),
// The header expands this to nothing, so the entry needs a ZQ_CLASS row to declare it; here it is
// a lookup like the others.
#define ZQ_CLASS_AGAIN(name, entry) classRow(name, &JniCache::entry, #entry),
#define ZQ_METHOD(cls, name, sig, entry, ...) \
    methodRow(LookupKind::Method, &JniCache::cls, #cls, name, sig, &JniCache::entry, #entry __VA_OPT__(, ) __VA_ARGS__),
#define ZQ_STATIC_METHOD(cls, name, sig, entry, ...)                                                              \
    methodRow(LookupKind::StaticMethod, &JniCache::cls, #cls, name, sig, &JniCache::entry, #entry __VA_OPT__(, ) \
                  __VA_ARGS__),
// The failure text of this lookup names another entry than the one it fills.
#define ZQ_STATIC_METHOD_NAMED(cls, name, sig, entry, text) \
    methodRow(LookupKind::StaticMethod, &JniCache::cls, #cls, name, sig, &JniCache::entry, text),
#define ZQ_FIELD(cls, name, sig, entry) fieldRow(&JniCache::cls, #cls, name, sig, &JniCache::entry, #entry),

constexpr JniLookup kRows[] = {
#include "jni/jni_members.def"
};


constexpr size_t kLookupCount = sizeof kRows / sizeof kRows[0];

// The rows numbered by position.
constexpr auto kLookups = [] {
    std::array<JniLookup, kLookupCount> rows{};
    for (size_t i = 0; i < kLookupCount; ++i) {
        rows[i] = kRows[i];
        rows[i].number = static_cast<int>(i) + 1;
    }
    return rows;
}();

const char* lookupWord(LookupKind kind) {
    switch (kind) {
    case LookupKind::Method: return "getMethodID";
    case LookupKind::StaticMethod: return "getStaticMethodID";
    default: return "getFieldID";
    }
}

bool lookUp(JNIEnv* env, const JniLookup& row, char* text, size_t capacity) {
    if (row.kind == LookupKind::Class) {
        zq::jni::LocalRef<jclass> local(env, env->FindClass(row.name));
        if (env->ExceptionCheck()) {
            zq::jni::LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
            // Cleared first because the JNI calls below may not be made while an exception is
            // pending.
            env->ExceptionClear();
            if (failure) {
                // The stack trace goes to the JVM's error output; its own exceptions are dropped.
                zq::jni::LocalRef<jclass> throwable(env, env->GetObjectClass(failure.get()));
                jmethodID print = env->GetMethodID(throwable.get(), "printStackTrace", "()V");
                if (print != nullptr) env->CallVoidMethod(failure.get(), print);
                env->ExceptionClear();
            }
            std::snprintf(text, capacity, "*Braxonia for COM error: failed to load %s", row.name);
            return false;
        }
        // The local reference goes at the end of this block, so the cache needs a global one; it
        // also keeps the class loaded, and with it the method and field IDs valid.
        jniCache.*row.classEntry = static_cast<jclass>(env->NewGlobalRef(local.get()));
        return true;
    }
    jclass cls = jniCache.*row.classEntry;
    if (row.kind == LookupKind::Field) {
        jfieldID id = env->GetFieldID(cls, row.name, row.signature);
        if (!env->ExceptionCheck()) {
            jniCache.*row.fieldEntry = id;
            return true;
        }
    } else {
        jmethodID id = row.kind == LookupKind::Method ? env->GetMethodID(cls, row.name, row.signature)
                                                      : env->GetStaticMethodID(cls, row.name, row.signature);
        if (!env->ExceptionCheck()) {
            jniCache.*row.methodEntry = id;
            return true;
        }
    }
    // A missing member is reported through text alone, so the pending Java error is dropped.
    env->ExceptionClear();
    std::snprintf(text, capacity, "*Braxonia for COM error: %s(%s, %s, %s, %s) failed", lookupWord(row.kind),
                  row.entryName, row.classEntryName, row.name, row.signature);
    return false;
}

}  // namespace

const JniLookup* jniLookups(size_t* count) {
    *count = kLookups.size();
    return kLookups.data();
}

bool initJniCache(JNIEnv* env, char* text, size_t capacity) {
    // 0x00010001 is JNI 1.1, major version in the high half and minor in the low. There, rows
    // marked jni12Only are passed over and their entries stay null on a first run, so code using
    // them must allow for that.
    bool jni11 = env->GetVersion() == 0x00010001;
    for (const JniLookup& row : kLookups) {
        if (row.jni12Only && jni11) continue;
        if (!lookUp(env, row, text, capacity)) return false;
    }
    return true;
}

}  // namespace nativeinvoke
