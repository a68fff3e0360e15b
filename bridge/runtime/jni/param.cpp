/*
 * Copies a Java parameter descriptor field by field into a Param, using field IDs that
 * initJniCache must have filled first.
 */
#include "jni/param.h"

#include "jni/jni_cache.h"

namespace nativeinvoke {

Param readParam(JNIEnv* env, jobject param) {
    Param p;
    p.vt = env->GetIntField(param, jniCache.paramVtFieldID);
    p.flags = env->GetIntField(param, jniCache.paramFlagsFieldID);
    p.assocKind = env->GetIntField(param, jniCache.paramAssocKindFieldID);
    // This and the next three reads can each add a local reference; a null field gives null and
    // adds none.
    p.assocUuidStr = static_cast<jstring>(env->GetObjectField(param, jniCache.paramAssocUuidStrFieldID));
    p.assocClass = static_cast<jclass>(env->GetObjectField(param, jniCache.paramAssocClassFieldID));
    p.name = static_cast<jstring>(env->GetObjectField(param, jniCache.paramNameFieldID));
    p.structDesc = env->GetObjectField(param, jniCache.paramStructDescFieldID);
    return p;
}

}  // namespace nativeinvoke
