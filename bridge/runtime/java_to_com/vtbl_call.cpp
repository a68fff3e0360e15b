// nativeVtblInvoke: the arguments built, the interface pointer found, the method called
// through its function table, the [out] values written back, the status reported.
#include "java_to_com/vtbl_call.h"

#include <zq/com_ptr.h>

#include "core/runtime.h"
#include "java_to_com/dispatch_call.h"
#include "java_to_com/vtbl_arguments.h"
#include "java_to_com/vtbl_slot.h"
#include "jni/failures.h"
#include "jni/jni_cache.h"
#include "objects/object_refs.h"

namespace nativeinvoke {

void invokeVtbl(JNIEnv* env, jobject self, jbyteArray iidBytes, jint slot, jobjectArray params, jobjectArray values,
                jint count) {
    if (count < 0 || params == nullptr || values == nullptr) {
        throwNullPointer(env, "Braxonia for COM: virtual-table call without parameters");
        return;
    }
    // Each argument keeps its descriptor, its value and up to two of the descriptor's fields;
    // a native frame holds 16 references without asking.
    if (count > 4 && env->EnsureLocalCapacity(count * 4) != 0) return;
    VtblArguments args(env, static_cast<size_t>(count));
    for (jint i = 0; i < count; ++i) {
        jobject descriptor = nullptr;
        if (!callElement(env, params, i, &descriptor)) return;
        if (descriptor == nullptr) {
            throwNullPointer(env, "Braxonia for COM: a null Param descriptor");
            return;
        }
        if (!args.build(static_cast<size_t>(i), descriptor, values)) return;
    }

    // With the interface table the call takes its own reference; without it the stored
    // pointer is used as it is.
    zq::ComPtr<IUnknown> owned;
    IUnknown* object = nullptr;
    if (runtime.interfaceTable != nullptr) {
        IID iid{};
        if (iidBytes == nullptr) {
            throwNullPointer(env, "Braxonia for COM: virtual-table call without an interface identifier");
            return;
        }
        env->GetByteArrayRegion(iidBytes, 0, sizeof iid, reinterpret_cast<jbyte*>(&iid));
        if (env->ExceptionCheck()) return;
        owned = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, self, &iid));
        if (env->ExceptionCheck()) return;
        object = owned.get();
    } else {
        object = reinterpret_cast<IUnknown*>(static_cast<intptr_t>(env->GetLongField(self, jniCache.ptrFieldID)));
    }
    if (object == nullptr) {
        throwNullPointer(env, kReleasedObjectText);
        return;
    }

    HRESULT status = kCallRefused;
    bool raised = false;
    const bool call = !args.refused();
    if (call) {
        status = invokeVtblSlot(vtblEntry(object, slot), object, args.passedCount(), args.vartypes(), args.pointers(),
                                &raised);
    }
    owned.reset();
    if (!args.writeBack(&status, call, raised)) return;
    checkComResult("nativeVtblInvoke", env, status);
}

}  // namespace nativeinvoke
