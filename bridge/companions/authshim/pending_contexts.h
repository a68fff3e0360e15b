// The contexts waiting between the two token calls, each held by its Java object in the
// field `context` as the address of its handle.
#pragma once

#include <jni.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "security_context.h"

namespace authshim {

// Only a value that park handed out for this very object, not taken since, names a
// context: zero, a value of another object's or one already used names none, so no such
// value reaches the security functions.
class PendingContexts {
public:
    // 0 when the JVM cannot keep the owner's reference (its exception is then pending).
    std::int64_t park(JNIEnv* env, jobject owner, std::unique_ptr<SecurityContext> context);
    std::unique_ptr<SecurityContext> take(JNIEnv* env, jobject owner, std::int64_t value);

private:
    struct Parked {
        std::unique_ptr<SecurityContext> context;
        jweak owner;
    };
    std::mutex mutex_;
    std::unordered_map<std::int64_t, Parked> parked_;
};

// The process's contexts. Never destroyed: at process exit the package library may be
// gone already, and the system reclaims what the contexts hold.
PendingContexts& pendingContexts();

}  // namespace authshim
