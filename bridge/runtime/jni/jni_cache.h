// The cache of the bridge's Java classes and members: filled once per start-up by
// initJniCache, read by name (jniCache.<entry>) and without locks afterwards.
#pragma once

#include <jni.h>

#include <cstddef>

namespace nativeinvoke {

// One entry per row of jni_members.def.
struct JniCache {
#define ZQ_CLASS(name, entry, ...) jclass entry = nullptr;
#define ZQ_CLASS_AGAIN(name, entry)
#define ZQ_METHOD(cls, name, signature, entry, ...) jmethodID entry = nullptr;
#define ZQ_STATIC_METHOD(cls, name, signature, entry, ...) jmethodID entry = nullptr;
#define ZQ_STATIC_METHOD_NAMED(cls, name, signature, entry, text) jmethodID entry = nullptr;
#define ZQ_FIELD(cls, name, signature, entry) jfieldID entry = nullptr;
#include "jni/jni_members.def"
};

extern JniCache jniCache;

// Fills the cache in the order of its lookups. On the first miss: false, with the
// failure text (it begins with '*') in text, cut to capacity and terminated; no Java
// exception is left pending. Entries before the miss are new, later ones keep old values.
bool initJniCache(JNIEnv* env, char* text, size_t capacity);

enum class LookupKind { Class, Method, StaticMethod, Field };

// One lookup: a class into a class entry, or a member of a class entry into its entry.
struct JniLookup {
    int number;  // the row's position, from 1
    LookupKind kind;
    const char* name;
    const char* signature;  // members only
    const char* entryName;  // the word of the failure text
    jclass JniCache::*classEntry;  // class rows: the entry filled; member rows: the class looked in
    const char* classEntryName;
    jmethodID JniCache::*methodEntry;
    jfieldID JniCache::*fieldEntry;
    bool jni12Only;  // skipped when the JVM speaks only JNI 1.1
};

// Every lookup, in its order.
const JniLookup* jniLookups(size_t* count);

}  // namespace nativeinvoke
