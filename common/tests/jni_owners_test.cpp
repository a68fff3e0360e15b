// The JNI owners against a JNI environment that counts what they ask of it.
#include <gtest/gtest.h>

#include <zq/jni/global_ref.h>
#include <zq/jni/utf_chars.h>

#include <string>

#include "fake_jni_env.h"

namespace {

// Global references are the local's address plus one; strings are their own UTF-8 texts.
struct CountingJvm : zq_test::FakeJniEnv<CountingJvm> {
    // Raised by the functions installed below and read by the tests once the owners have gone out
    // of scope.
    int created = 0, deleted = 0, released = 0;
    bool attached = true;
    std::string text = "word";

    // The lambdas capture nothing, as they must convert to the plain function pointers of the JNI
    // tables. They find their counters through of(), from the environment or VM pointer they are
    // given.
    CountingJvm() {
        functions().NewGlobalRef = [](JNIEnv* e, jobject o) {
            ++of(e).created;
            return reinterpret_cast<jobject>(reinterpret_cast<char*>(o) + 1);
        };
        functions().DeleteGlobalRef = [](JNIEnv* e, jobject) { ++of(e).deleted; };
        functions().GetStringUTFChars = [](JNIEnv* e, jstring, jboolean*) { return of(e).text.c_str(); };
        functions().ReleaseStringUTFChars = [](JNIEnv* e, jstring, const char*) { ++of(e).released; };
        invocation().GetEnv = [](JavaVM* vm, void** env, jint) -> jint {
            *env = of(vm).env();
            // Clearing attached makes the current thread look detached from the JVM.
            return of(vm).attached ? JNI_OK : JNI_EDETACHED;
        };
    }
};

// Supplies a non-null address to stand for a Java object. The static char gives it a lifetime
// beyond the call, and the address plus one is still a valid pointer value.
jobject someObject() {
    static char object;
    return reinterpret_cast<jobject>(&object);
}

}  // namespace

// Of the three owners in the block one creates a reference: the move passes it on and the null
// local makes none. Hence one creation and one deletion.
TEST(GlobalRef, FreesItselfOnceWhereverItEnds) {
    CountingJvm jvm;
    {
        zq::jni::GlobalRef<jobject> ref(jvm.env(), someObject());
        EXPECT_TRUE(ref);
        zq::jni::GlobalRef<jobject> moved(std::move(ref));
        EXPECT_FALSE(ref);
        zq::jni::GlobalRef<jobject> none(jvm.env(), nullptr);  // a null local makes no reference
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(jvm.created, 1);
    EXPECT_EQ(jvm.deleted, 1);

    zq::jni::GlobalRef<jobject> handed(jvm.env(), someObject());
    jobject raw = handed.release();  // a holder that deletes it itself
    EXPECT_NE(raw, nullptr);
    // The owner is empty after release(), so this deletes nothing and the count stays at 1.
    handed.reset();
    EXPECT_EQ(jvm.deleted, 1);
}

TEST(GlobalRef, ADetachedThreadLeavesTheReferenceToTheJvm) {
    CountingJvm jvm;
    {
        zq::jni::GlobalRef<jobject> ref(jvm.env(), someObject());
        // The destructor runs at the closing brace, after this change, and finds no environment to
        // delete with.
        jvm.attached = false;
    }
    EXPECT_EQ(jvm.deleted, 0);
}

TEST(UtfChars, ANullStringReadsAsEmptyText) {
    CountingJvm jvm;
    {
        zq::jni::UtfChars none(jvm.env(), nullptr);
        EXPECT_FALSE(none);
        EXPECT_STREQ(none.c_str(), "");
        zq::jni::UtfChars held(jvm.env(), reinterpret_cast<jstring>(someObject()));
        EXPECT_TRUE(held);
        EXPECT_STREQ(held.c_str(), "word");
    }
    // Just the held string was fetched, so there is one release; the null one needs none.
    EXPECT_EQ(jvm.released, 1);
}
