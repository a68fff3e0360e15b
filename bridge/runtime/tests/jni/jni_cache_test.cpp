// The member cache without a JVM: the lookup table's order and texts, and a JVM that
// speaks only JNI 1.1 (no JVM of this machine does), through a recording JNI environment.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <zq/messages.h>

#include "fake_jni_env.h"
#include "jni/jni_cache.h"

using namespace nativeinvoke;

namespace {

// A JNI environment that answers every lookup, records what was asked, and can refuse one.
struct FakeJvm : zq_test::FakeJniEnv<FakeJvm> {
    jint version = JNI_VERSION_1_8;
    // Holds each class or member lookup in the order made, a refused one included, so its size is
    // the number of lookups.
    std::vector<std::string> asked;
    std::string refuse;  // "class name" or "member name signature"
    // Plays the part of the JVM's pending exception: a refused lookup sets it and ExceptionClear
    // resets it.
    bool pending = false;
    // Handles are just numbers counted up from here. Starting at 1 keeps the first from being
    // null, which would read as a failed lookup.
    int next = 1;

    // The lambdas capture nothing, as they must to become plain function pointers in the JNI
    // table; each finds its own FakeJvm through of(e).
    FakeJvm() {
        JNINativeInterface_& functions = this->functions();
        functions.GetVersion = [](JNIEnv* e) { return of(e).version; };
        functions.FindClass = [](JNIEnv* e, const char* name) { return static_cast<jclass>(of(e).answer(name)); };
        // The global reference is the same number as the local one, so a cached class can be
        // compared directly and deleting the local has nothing to do.
        functions.NewGlobalRef = [](JNIEnv*, jobject o) { return o; };
        functions.DeleteLocalRef = [](JNIEnv*, jobject) {};
        // The class is left out of the key. Members of two classes with equal name and signature
        // therefore share one refusal, and the first one asked for fails.
        functions.GetMethodID = [](JNIEnv* e, jclass, const char* n, const char* s) {
            return static_cast<jmethodID>(of(e).answer(std::string(n) + " " + s));
        };
        functions.GetStaticMethodID = functions.GetMethodID;
        functions.GetFieldID = [](JNIEnv* e, jclass, const char* n, const char* s) {
            return static_cast<jfieldID>(of(e).answer(std::string(n) + " " + s));
        };
        functions.ExceptionCheck = [](JNIEnv* e) -> jboolean { return of(e).pending; };
        // Null even while pending is set, so code under test learns of the failure through
        // ExceptionCheck or the null handle, not from a throwable.
        functions.ExceptionOccurred = [](JNIEnv*) -> jthrowable { return nullptr; };
        functions.ExceptionClear = [](JNIEnv* e) { of(e).pending = false; };
    }
    void* answer(const std::string& what) {
        asked.push_back(what);
        if (what == refuse) {
            pending = true;
            return nullptr;
        }
        return reinterpret_cast<void*>(static_cast<intptr_t>(next++));
    }
};

}  // namespace

// Numbers start at 1 and indexes at 0: rows 1 to 63 are classes, and the other 129 are members.
// The checks below the loop use indexes, so rows[4] is row 5.
TEST(JniCacheTable, HasEveryLookupInOrderClassesFirst) {
    size_t count = 0;
    const JniLookup* rows = jniLookups(&count);
    ASSERT_EQ(count, 192u);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(rows[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(rows[i].kind == LookupKind::Class, i < 63) << rows[i].number;
    }
    EXPECT_STREQ(rows[4].name, "com/orvik/braxonia/NativeObjRef");  // looked up again into one entry
    EXPECT_EQ(rows[4].classEntry, rows[2].classEntry);
    EXPECT_NE(rows[136].methodEntry, rows[179].methodEntry);  // getVARIANT twice, two entries
    EXPECT_STREQ(rows[136].name, rows[179].name);
}

// Refuses each row in turn, with a new environment each time. The buffer is far larger than the
// 200 characters allowed, so an overlong text shows its real length instead of being cut to fit.
TEST(JniCacheTable, EveryFailureTextFitsTheStartupBuffer) {
    size_t count = 0;
    const JniLookup* rows = jniLookups(&count);
    for (size_t i = 0; i < count; ++i) {
        FakeJvm jvm;
        // Must be built just as FakeJvm builds its keys, a single space between name and
        // signature, or nothing would be refused and initJniCache would succeed.
        jvm.refuse = rows[i].kind == LookupKind::Class ? rows[i].name
                                                      : std::string(rows[i].name) + " " + rows[i].signature;
        char text[1024];
        EXPECT_FALSE(initJniCache(jvm.env(), text, sizeof text)) << rows[i].number;
        EXPECT_LT(std::strlen(text), 200u) << text;
        EXPECT_EQ(text[0], '*');
        EXPECT_FALSE(jvm.pending) << "no exception left pending: " << text;
    }
}

// A member's text names its cache entry, the entry of its class, the member and the signature, and
// tells getMethodID from getStaticMethodID. A class's text has only the class name.
TEST(JniCache, FailureTextsNameTheEntries) {
    struct Case {
        const char* refused;
        const char* text;
    } cases[] = {
        {"toString ()Ljava/lang/String;",
         "*Braxonia for COM error: getMethodID(toStringMethodID, objectClazz, toString, ()Ljava/lang/String;) failed"},
        {"printStackTrace ()V",  // the first is Throwable's, row 69
         "*Braxonia for COM error: getMethodID(printStackTraceMethodID, javaLangThrowableClass, printStackTrace, ()V) "
         "failed"},
        {"[[Ljava/util/Date;", "*Braxonia for COM error: failed to load [[Ljava/util/Date;"},
        {"log (ILjava/lang/String;)V",
         "*Braxonia for COM error: getStaticMethodID(logMethodID, logClass, log, (ILjava/lang/String;)V) failed"},
    };
    for (const Case& c : cases) {
        FakeJvm jvm;
        jvm.refuse = c.refused;
        char text[1024];
        EXPECT_FALSE(initJniCache(jvm.env(), text, sizeof text));
        EXPECT_STREQ(text, c.text);
    }
}

TEST(JniCache, ATextIsCutToTheCallersBuffer) {
    FakeJvm jvm;
    jvm.refuse = "toString ()Ljava/lang/String;";
    char text[16];
    // Filling with '#' leaves no zero byte behind, so the terminator has to come from
    // initJniCache: 15 characters and the zero fill the 16 bytes.
    std::memset(text, '#', sizeof text);
    EXPECT_FALSE(initJniCache(jvm.env(), text, sizeof text));
    EXPECT_STREQ(text, "*Braxonia for C");
}

TEST(JniCache, AJni11JvmStartsWithoutTheClassLoaderLookups) {
    FakeJvm jvm;
    jvm.version = 0x00010001;
    jvm.refuse = "com/orvik/braxonia/NativeSetThreadClassLoader";  // would fail if asked
    // The cache is global and keeps what earlier tests stored. Without this reset the two null
    // checks below could meet old handles.
    jniCache = JniCache{};
    char text[1024] = "";
    EXPECT_TRUE(initJniCache(jvm.env(), text, sizeof text)) << text;
    // Two fewer than the table's 192 rows: the class loader class and its method are not asked
    // for.
    EXPECT_EQ(jvm.asked.size(), 190u);
    EXPECT_EQ(jniCache.nativeSetThreadClassLoaderClass, nullptr);
    EXPECT_EQ(jniCache.setClassLoaderMethodId, nullptr);
    // printStackTrace is looked up for two classes, and each answer is a new number, so equal
    // values would mean that one entry had been stored in both places.
    EXPECT_NE(jniCache.printStackTraceMethodID, jniCache.logPrintStackTraceMethodID);

    FakeJvm later;  // a later JVM version needs the class
    later.refuse = "com/orvik/braxonia/NativeSetThreadClassLoader";
    EXPECT_FALSE(initJniCache(later.env(), text, sizeof text));
    EXPECT_STREQ(text, "*Braxonia for COM error: failed to load com/orvik/braxonia/NativeSetThreadClassLoader");
}

// Entries are stored as the lookups go and are not rolled back. With class 7 refused, rows 1 to 6
// hold new handles while the later ones keep those of the first run.
TEST(JniCache, AMissKeepsEarlierEntriesNewAndLaterOnesOld) {
    FakeJvm first;
    char text[1024];
    ASSERT_TRUE(initJniCache(first.env(), text, sizeof text));
    JniCache before = jniCache;
    FakeJvm second;
    // Starting at 1 again would give the first six classes the same numbers as before, and new
    // entries could not be told from old.
    second.next = 1000;
    second.refuse = "com/orvik/braxonia/Variant";  // class 7
    EXPECT_FALSE(initJniCache(second.env(), text, sizeof text));
    EXPECT_NE(jniCache.automationExceptionClass, before.automationExceptionClass);
    EXPECT_NE(jniCache.dispatchClass, before.dispatchClass);
    EXPECT_EQ(jniCache.ndrClass, before.ndrClass);
    EXPECT_EQ(jniCache.toStringMethodID, before.toStringMethodID);
}

TEST(NativeinvokeTexts, TheEnglishLibraryHasEveryNumberWithItsInsert) {
    // ASSERT_NE stops the test if loading fails, so the lookups and FreeLibrary below run only
    // with a real handle.
    HMODULE library = LoadLibraryA(ZQ_NATIVEINVOKE_ENGLISH);
    ASSERT_NE(library, nullptr) << GetLastError();
    for (UINT id : {10000u, 10001u, 10002u, 10003u, 10004u, 10005u, 10006u, 10009u, 10010u, 10011u, 10012u, 10013u,
                    10014u, 10015u, 10016u})
        EXPECT_FALSE(zq::loadText(library, id).empty()) << id;
    for (UINT id : {10000u, 10006u, 10015u})  // the VARTYPE number
        EXPECT_NE(zq::formatText(library, id, {14}).find(" 14 "), std::string::npos) << id;
    EXPECT_NE(zq::formatText(library, 10003, {"14"}).find(" 14 "), std::string::npos);  // inserted as text
    EXPECT_NE(zq::formatText(library, 10016, {"java.lang.IllegalStateException: x"}).find("IllegalStateException"),
              std::string::npos);
    FreeLibrary(library);
}
