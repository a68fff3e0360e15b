// The natives of com.orvik.braxonia.NativeAuth. Each failure ends in its message box and a
// null result; no Java exception is raised here.
#include <jni.h>

#include <zq/jni/array_elements.h>
#include <zq/jni/local_ref.h>

#include "module_state.h"
#include "pending_contexts.h"
#include "token_exchange.h"

using namespace authshim;

namespace {

// The object's long field `context`; a class without it leaves no exception pending.
class ContextField {
public:
    ContextField(JNIEnv* env, jobject self) : env_(env), self_(self) {
        zq::jni::LocalRef<jclass> cls(env, env->GetObjectClass(self));
        id_ = env->GetFieldID(cls.get(), "context", "J");
        if (id_ == nullptr) env->ExceptionClear();
    }
    explicit operator bool() const { return id_ != nullptr; }
    jlong get() const { return env_->GetLongField(self_, id_); }
    void set(jlong value) const { env_->SetLongField(self_, id_, value); }

private:
    JNIEnv* env_;
    jobject self_;
    jfieldID id_ = nullptr;
};

// A null array means the JVM could not make it and left its own exception pending.
using Answer = std::variant<Failure, jbyteArray>;

jbyteArray toJava(JNIEnv* env, const Token& token) {
    auto length = static_cast<jsize>(token.size());
    jbyteArray array = env->NewByteArray(length);
    if (array != nullptr) env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(token.data()));
    return array;
}

Answer negotiateFor(JNIEnv* env, jobject self) {
    ContextField field(env, self);
    if (!field) return Failure{kNegotiateNoField};
    // A context still pending from an earlier negotiate on this object is deleted, not leaked.
    pendingContexts().take(env, self, field.get());
    field.set(0);
    auto result = negotiate(moduleState().package);
    if (auto* failure = std::get_if<Failure>(&result)) return *failure;
    auto& negotiation = std::get<Negotiation>(result);
    zq::jni::LocalRef<jbyteArray> array(env, toJava(env, negotiation.token));
    if (!array) return nullptr;
    jlong value = pendingContexts().park(env, self, std::move(negotiation.context));
    if (value == 0) return nullptr;
    field.set(value);
    return array.release();
}

Answer authenticateFor(JNIEnv* env, jobject self, jbyteArray challenge) {
    ContextField field(env, self);
    if (!field) return Failure{kAuthenticateNoField};
    std::unique_ptr<SecurityContext> context = pendingContexts().take(env, self, field.get());
    field.set(0);
    if (context == nullptr) return Failure{kAuthenticateFailed, static_cast<DWORD>(SEC_E_INVALID_HANDLE)};
    if (challenge == nullptr) return Failure{kAuthenticateFailed, static_cast<DWORD>(SEC_E_INVALID_TOKEN)};
    std::variant<Failure, Token> result;
    {
        zq::jni::ByteArrayElements bytes(env, challenge);
        if (!bytes) return nullptr;
        result = authenticate(moduleState().package, std::move(context), bytes.get(),
                              static_cast<ULONG>(env->GetArrayLength(challenge)));
    }
    if (auto* failure = std::get_if<Failure>(&result)) return *failure;
    return toJava(env, std::get<Token>(result));
}

jbyteArray deliver(const Answer& answer) {
    if (auto* failure = std::get_if<Failure>(&answer)) {
        show(moduleState().resources.get(), *failure);
        return nullptr;
    }
    return std::get<jbyteArray>(answer);
}

}  // namespace

// "Negociate" is the name the Java class declares, kept as it is.
extern "C" JNIEXPORT jbyteArray JNICALL Java_com_orvik_braxonia_NativeAuth_getNegociateMessage(JNIEnv* env,
                                                                                              jobject self) {
    return deliver(negotiateFor(env, self));
}

extern "C" JNIEXPORT jbyteArray JNICALL Java_com_orvik_braxonia_NativeAuth_getAuthenticateMessage(
    JNIEnv* env, jobject self, jbyteArray challenge) {
    return deliver(authenticateFor(env, self, challenge));
}

// Nothing to do: a pending context stays with its object until the authenticate call.
extern "C" JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeAuth_release(JNIEnv*, jobject) {}
