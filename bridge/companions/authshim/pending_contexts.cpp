/*
 * Keeps security contexts between the two token calls, keyed by handle address. park stores a
 * context with a weak reference to its owner, and take hands it back once, to that owner only.
 */
#include "pending_contexts.h"

namespace authshim {

std::int64_t PendingContexts::park(JNIEnv* env, jobject owner, std::unique_ptr<SecurityContext> context) {
    // The address is unique among parked entries because each handle stays allocated while its
    // context is parked.
    auto value = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(context->handle()));
    jweak weak = env->NewWeakGlobalRef(owner);
    if (weak == nullptr) return 0;  // the JVM's OutOfMemoryError is pending; the context goes
    std::lock_guard<std::mutex> lock(mutex_);
    parked_.emplace(value, Parked{std::move(context), weak});
    return value;
}

std::unique_ptr<SecurityContext> PendingContexts::take(JNIEnv* env, jobject owner, std::int64_t value) {
    std::unique_ptr<SecurityContext> context;
    jweak weak = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = parked_.find(value);
        // Lookup, owner check and erase share one lock, so of two simultaneous takes only one gets
        // the context.
        if (found == parked_.end() || !env->IsSameObject(found->second.owner, owner)) return nullptr;
        context = std::move(found->second.context);
        weak = found->second.owner;
        parked_.erase(found);
    }
    env->DeleteWeakGlobalRef(weak);
    return context;
}

PendingContexts& pendingContexts() {
    static PendingContexts* contexts = new PendingContexts;
    return *contexts;
}

}  // namespace authshim
