#include "jni/jni_cache.h"

#include <cstdio>

#include <zq/jni/local_ref.h>

namespace nativeinvoke {

JniCache jniCache;

namespace {

constexpr bool Jni12Only = true;

constexpr JniLookup classRow(int n, const char* name, jclass JniCache::*entry, const char* entryName,
                             bool jni12Only = false) {
    return {n, LookupKind::Class, name, nullptr, entryName, entry, entryName, nullptr, nullptr, jni12Only};
}

constexpr JniLookup methodRow(int n, LookupKind kind, jclass JniCache::*cls, const char* clsName, const char* name,
                              const char* signature, jmethodID JniCache::*entry, const char* entryName,
                              bool jni12Only = false) {
    return {n, kind, name, signature, entryName, cls, clsName, entry, nullptr, jni12Only};
}

constexpr JniLookup fieldRow(int n, jclass JniCache::*cls, const char* clsName, const char* name,
                             const char* signature, jfieldID JniCache::*entry, const char* entryName) {
    return {n, LookupKind::Field, name, signature, entryName, cls, clsName, nullptr, entry, false};
}

#define ZQ_CLASS(n, name, entry, ...) classRow(n, name, &JniCache::entry, #entry __VA_OPT__(, ) __VA_ARGS__)
#define ZQ_METHOD(n, cls, name, sig, entry, ...) \
    methodRow(n, LookupKind::Method, &JniCache::cls, #cls, name, sig, &JniCache::entry, #entry __VA_OPT__(, ) __VA_ARGS__)
#define ZQ_STATIC_METHOD(n, cls, name, sig, entry, ...)                                                        \
    methodRow(n, LookupKind::StaticMethod, &JniCache::cls, #cls, name, sig, &JniCache::entry, #entry __VA_OPT__(, ) \
                  __VA_ARGS__)
// The failure text of this lookup names another entry than the one it fills.
#define ZQ_STATIC_METHOD_NAMED(n, cls, name, sig, entry, text) \
    methodRow(n, LookupKind::StaticMethod, &JniCache::cls, #cls, name, sig, &JniCache::entry, text)
#define ZQ_FIELD(n, cls, name, sig, entry) fieldRow(n, &JniCache::cls, #cls, name, sig, &JniCache::entry, #entry)

// Classes first, then members; NativeObjRef is looked up twice into one entry and
// getVARIANT twice into two.
constexpr JniLookup kLookups[] = {
    ZQ_CLASS(1, "com/orvik/braxonia/AutomationException", automationExceptionClass),
    ZQ_CLASS(2, "com/orvik/braxonia/ObjectProxy", objectProxyClass),
    ZQ_CLASS(3, "com/orvik/braxonia/NativeObjRef", nativeObjRefClass),
    ZQ_CLASS(4, "com/orvik/braxonia/RemoteObjRef", remoteObjRefClass),
    ZQ_CLASS(5, "com/orvik/braxonia/NativeObjRef", nativeObjRefClass),
    ZQ_CLASS(6, "com/orvik/braxonia/Dispatch", dispatchClass),
    ZQ_CLASS(7, "com/orvik/braxonia/Variant", variantClass),
    ZQ_CLASS(8, "com/orvik/braxonia/NDRStream", ndrClass),
    ZQ_CLASS(9, "java/lang/reflect/Array", javaLangReflectArrayClass),
    ZQ_CLASS(10, "java/lang/Throwable", javaLangThrowableClass),
    ZQ_CLASS(11, "java/lang/Thread", javaLangThreadClass),
    ZQ_CLASS(12, "java/lang/Class", javaLangClassClass),
    ZQ_CLASS(13, "[[Ljava/lang/Object;", objectArray2Class),
    ZQ_CLASS(14, "[[Ljava/lang/String;", stringArray2Class),
    ZQ_CLASS(15, "[[Ljava/util/Date;", dateArray2Class),
    ZQ_CLASS(16, "[[Z", booleanArray2Class),
    ZQ_CLASS(17, "[[B", byteArray2Class),
    ZQ_CLASS(18, "[[S", shortArray2Class),
    ZQ_CLASS(19, "[[I", intArray2Class),
    ZQ_CLASS(20, "[[J", longArray2Class),
    ZQ_CLASS(21, "[[F", floatArray2Class),
    ZQ_CLASS(22, "[[D", doubleArray2Class),
    ZQ_CLASS(23, "[Ljava/lang/Object;", objectArrayClass),
    ZQ_CLASS(24, "[Ljava/lang/String;", stringArrayClass),
    ZQ_CLASS(25, "[Ljava/util/Date;", dateArrayClass),
    ZQ_CLASS(26, "[Z", booleanArrayClass),
    ZQ_CLASS(27, "[B", byteArrayClass),
    ZQ_CLASS(28, "[S", shortArrayClass),
    ZQ_CLASS(29, "[I", intArrayClass),
    ZQ_CLASS(30, "[J", longArrayClass),
    ZQ_CLASS(31, "[F", floatArrayClass),
    ZQ_CLASS(32, "[D", doubleArrayClass),
    ZQ_CLASS(33, "[C", charArrayClass),
    ZQ_CLASS(34, "[Ljava/util/Enumeration;", enumerationArrayClass),
    ZQ_CLASS(35, "java/lang/RuntimeException", runtimeExceptionClass),
    ZQ_CLASS(36, "java/lang/ArrayStoreException", arrayStoreExceptionClass),
    ZQ_CLASS(37, "java/lang/String", stringClass),
    ZQ_CLASS(38, "java/util/Date", dateClass),
    ZQ_CLASS(39, "com/orvik/braxonia/StdObjRef", stdObjRefClass),
    ZQ_CLASS(40, "java/lang/Object", objectClazz),
    ZQ_CLASS(41, "java/lang/NullPointerException", nullPointerExceptionClass),
    ZQ_CLASS(42, "com/orvik/braxonia/Param", paramClass),
    ZQ_CLASS(43, "com/orvik/braxonia/StructDesc", structDescClass),
    ZQ_CLASS(44, "java/lang/Number", numberClass),
    ZQ_CLASS(45, "java/lang/Boolean", booleanClass),
    ZQ_CLASS(46, "java/lang/Byte", byteClass),
    ZQ_CLASS(47, "java/lang/Short", shortClass),
    ZQ_CLASS(48, "java/lang/Integer", integerClass),
    ZQ_CLASS(49, "java/lang/Long", longClass),
    ZQ_CLASS(50, "java/lang/Float", floatClass),
    ZQ_CLASS(51, "java/lang/Double", doubleClass),
    ZQ_CLASS(52, "java/math/BigDecimal", bigDecimalClass),
    ZQ_CLASS(53, "com/orvik/braxonia/Rpc", rpcClass),
    ZQ_CLASS(54, "com/orvik/braxonia/Invoke", invokeClass),
    ZQ_CLASS(55, "com/orvik/braxonia/Request", requestClass),
    ZQ_CLASS(56, "com/orvik/braxonia/GetIdsOfNames", getIdsOfNamesClass),
    ZQ_CLASS(57, "com/orvik/braxonia/NativeObjectProxy", nativeProxyClass),
    ZQ_CLASS(58, "com/orvik/braxonia/FindConnectionPoint", findConnectionPointClass),
    ZQ_CLASS(59, "com/orvik/braxonia/Log", logClass),
    ZQ_CLASS(60, "com/orvik/braxonia/Advise", adviseClass),
    ZQ_CLASS(61, "com/orvik/braxonia/UnAdvise", unAdviseClass),
    ZQ_CLASS(62, "com/orvik/braxonia/VariantEnumeration", variantEnumerationClass),
    ZQ_CLASS(63, "com/orvik/braxonia/NativeSetThreadClassLoader", nativeSetThreadClassLoaderClass, Jni12Only),
    ZQ_METHOD(64, objectClazz, "toString", "()Ljava/lang/String;", toStringMethodID),
    ZQ_METHOD(65, objectClazz, "getClass", "()Ljava/lang/Class;", getClassMethodID),
    ZQ_METHOD(66, automationExceptionClass, "<init>", "(J)V", automationExceptionConstructor),
    ZQ_METHOD(67, automationExceptionClass, "<init>", "(Ljava/lang/String;Ljava/lang/String;J)V", automationExceptionFullConstructor),
    ZQ_METHOD(68, variantEnumerationClass, "<init>", "(Ljava/lang/Object;)V", variantEnumerationConstructor),
    ZQ_METHOD(69, javaLangThrowableClass, "printStackTrace", "()V", printStackTraceMethodID),
    ZQ_METHOD(70, javaLangThreadClass, "setName", "(Ljava/lang/String;)V", threadSetNameMethodID),
    ZQ_METHOD(71, javaLangClassClass, "getComponentType", "()Ljava/lang/Class;", getComponentTypeMethodID),
    ZQ_METHOD(72, nativeObjRefClass, "<init>", "(Ljava/lang/String;IJ)V", nativeObjRefConstructor),
    ZQ_FIELD(73, invokeClass, "dispId", "I", dispIdFieldID),
    ZQ_FIELD(74, invokeClass, "dwFlags", "J", dwFlagsFieldID),
    ZQ_FIELD(75, invokeClass, "parameters", "[Lcom/orvik/braxonia/Variant;", parametersFieldID),
    ZQ_METHOD(76, remoteObjRefClass, "getBraxoniaDispatch", "()Lcom/orvik/braxonia/Dispatch;", getBraxoniaDispatchID),
    ZQ_METHOD(77, dispatchClass, "getObjRef", "()Lcom/orvik/braxonia/StdObjRef;", getObjRefMethodID),
    ZQ_METHOD(78, stdObjRefClass, "getIIDString", "()Ljava/lang/String;", getIIDStringMethodID),
    ZQ_METHOD(79, variantClass, "<init>", "(Ljava/lang/String;ILjava/lang/Object;)V", variantVariantConstructor),
    ZQ_METHOD(80, paramClass, "createOutVal", "(Ljava/lang/Object;)Ljava/lang/Object;", paramCreateOutValMethodID),
    ZQ_METHOD(81, paramClass, "wrap", "(Lcom/orvik/braxonia/StdObjRef;)Ljava/lang/Object;", paramWrapMethodID),
    ZQ_METHOD(82, nativeObjRefClass, "release", "(Lcom/orvik/braxonia/AuthInfo;)V", nativeObjRefReleaseMethodID),
    ZQ_FIELD(83, variantClass, "bVal", "B", variantbValFieldID),
    ZQ_FIELD(84, variantClass, "pbVal", "[B", variantpbValFieldID),
    ZQ_FIELD(85, variantClass, "iVal", "S", variantiValFieldID),
    ZQ_FIELD(86, variantClass, "piVal", "[S", variantpiValFieldID),
    ZQ_FIELD(87, variantClass, "lVal", "I", variantlValFieldID),
    ZQ_FIELD(88, variantClass, "plVal", "[I", variantplValFieldID),
    ZQ_FIELD(89, variantClass, "intVal", "I", variantintValFieldID),
    ZQ_FIELD(90, variantClass, "fltVal", "F", variantfltValFieldID),
    ZQ_FIELD(91, variantClass, "pfltVal", "[F", variantpfltValFieldID),
    ZQ_FIELD(92, variantClass, "dblVal", "D", variantdblValFieldID),
    ZQ_FIELD(93, variantClass, "pdblVal", "[D", variantpdblValFieldID),
    ZQ_FIELD(94, variantClass, "decVal", "Ljava/math/BigDecimal;", variantdecValFieldID),
    ZQ_FIELD(95, variantClass, "pdecVal", "[Ljava/math/BigDecimal;", variantpdecValFieldID),
    ZQ_FIELD(96, nativeObjRefClass, "ptr", "J", ptrFieldID),
    ZQ_FIELD(97, nativeObjRefClass, "gitCookie", "I", gitCookieFieldID),
    ZQ_FIELD(98, nativeObjRefClass, "attachedToCanvas", "J", attachedToCanvasID),
    ZQ_FIELD(99, nativeObjRefClass, "windowHandleOfCreatedControl", "J", windowHandleOfCreatedControlID),
    ZQ_FIELD(100, variantClass, "vt", "I", vtVariantFieldID),
    ZQ_FIELD(101, getIdsOfNamesClass, "name", "Ljava/lang/String;", rpcNameFieldID),
    ZQ_FIELD(102, getIdsOfNamesClass, "failed", "Z", rpcFailedFieldID),
    ZQ_FIELD(103, getIdsOfNamesClass, "id", "I", rpcIdFieldID),
    ZQ_FIELD(104, variantClass, "cyVal", "J", variantcyValFieldID),
    ZQ_FIELD(105, variantClass, "pcyVal", "[J", variantpcyValFieldID),
    ZQ_FIELD(106, variantClass, "bstrVal", "Ljava/lang/String;", variantbstrValFieldID),
    ZQ_FIELD(107, variantClass, "pbstrVal", "[Ljava/lang/String;", variantpbstrValFieldID),
    ZQ_FIELD(108, variantClass, "returnValue", "J", variantreturnValueFieldID),
    ZQ_FIELD(109, variantClass, "preturnValue", "[J", variantpreturnValueFieldID),
    ZQ_FIELD(110, variantClass, "bool", "Z", variantboolValFieldID),
    ZQ_FIELD(111, variantClass, "pbool", "[Z", variantpboolValFieldID),
    ZQ_FIELD(112, variantClass, "date", "Ljava/util/Date;", variantdateValFieldID),
    ZQ_FIELD(113, variantClass, "pdate", "[Ljava/util/Date;", variantpdateValFieldID),
    ZQ_FIELD(114, variantClass, "pdispVal", "Lcom/orvik/braxonia/StdObjRef;", variantpdispValFieldID),
    ZQ_FIELD(115, variantClass, "ppdispVal", "[Lcom/orvik/braxonia/StdObjRef;", variantppdispValFieldID),
    ZQ_FIELD(116, variantClass, "pvarVal", "[Lcom/orvik/braxonia/Variant;", variantpvarValFieldID),
    ZQ_FIELD(117, variantClass, "parray", "Ljava/lang/Object;", variantarrayValFieldID),
    ZQ_FIELD(118, invokeClass, "returnStatus", "J", returnStatusFieldID),
    ZQ_FIELD(119, invokeClass, "sCode", "J", sCodeFieldID),
    ZQ_FIELD(120, invokeClass, "bstrDescription", "Ljava/lang/String;", bstrDescriptionFieldID),
    ZQ_FIELD(121, invokeClass, "bstrSource", "Ljava/lang/String;", bstrSourceFieldID),
    ZQ_METHOD(122, invokeClass, "getResult", "()Lcom/orvik/braxonia/Variant;", getResultMethodID),
    ZQ_FIELD(123, requestClass, "opNum", "I", opNumFieldID),
    ZQ_FIELD(124, requestClass, "methodName", "Ljava/lang/String;", methodNameFieldID),
    ZQ_FIELD(125, requestClass, "paramTypes", "[Lcom/orvik/braxonia/Param;", paramTypesFieldID),
    ZQ_FIELD(126, requestClass, "paramValues", "[Ljava/lang/Object;", paramValuesFieldID),
    ZQ_FIELD(127, paramClass, "vt", "I", paramVtFieldID),
    ZQ_FIELD(128, paramClass, "flags", "I", paramFlagsFieldID),
    ZQ_FIELD(129, paramClass, "assocKind", "I", paramAssocKindFieldID),
    ZQ_FIELD(130, paramClass, "assocUuidStr", "Ljava/lang/String;", paramAssocUuidStrFieldID),
    ZQ_FIELD(131, paramClass, "assocClass", "Ljava/lang/Class;", paramAssocClassFieldID),
    ZQ_FIELD(132, paramClass, "fixedArrayDimensions", "[I", paramFixedArrayDimensionsFieldID),
    ZQ_FIELD(133, paramClass, "name", "Ljava/lang/String;", paramNameFieldID),
    ZQ_FIELD(134, paramClass, "structDesc", "Lcom/orvik/braxonia/StructDesc;", paramStructDescFieldID),
    ZQ_FIELD(135, structDescClass, "fields", "[Lcom/orvik/braxonia/Param;", structDescFieldsFieldID),
    ZQ_FIELD(136, structDescClass, "targetClass", "Ljava/lang/Class;", structDescTargetClassFieldID),
    ZQ_METHOD(137, variantClass, "getVARIANT", "()Ljava/lang/Object;", getVariantMethodID),
    ZQ_METHOD(138, variantClass, "<init>", "(Ljava/lang/String;)V", variantStringConstructor),
    ZQ_METHOD(139, numberClass, "byteValue", "()B", byteValueMethod),
    ZQ_METHOD(140, numberClass, "shortValue", "()S", shortValueMethod),
    ZQ_METHOD(141, numberClass, "intValue", "()I", intValueMethod),
    ZQ_METHOD(142, numberClass, "floatValue", "()F", floatValueMethod),
    ZQ_METHOD(143, numberClass, "doubleValue", "()D", doubleValueMethod),
    ZQ_METHOD(144, numberClass, "longValue", "()J", longValueMethod),
    ZQ_METHOD(145, booleanClass, "booleanValue", "()Z", booleanValueMethod),
    ZQ_STATIC_METHOD(146, structDescClass, "getSize", "(Ljava/lang/Class;)I", structDescGetSizeMethodID),
    ZQ_STATIC_METHOD(147, ndrClass, "javaDateToComDate", "(Ljava/util/Date;)D", javaDateToComDateMethodID),
    ZQ_STATIC_METHOD(148, ndrClass, "comDateToJavaDate", "(D)Ljava/util/Date;", comDateToJavaDateMethodID),
    ZQ_STATIC_METHOD(149, ndrClass, "toBigDecimal", "(Ljava/math/BigDecimal;[I[I[J[J)V", javaDecimalToComMethodID),
    ZQ_STATIC_METHOD(150, ndrClass, "toBigDecimal", "(IIJJ)Ljava/math/BigDecimal;", comDecimalToJavaMethodID),
    ZQ_METHOD(151, nativeProxyClass, "addRef", "()I", nativeProxyAddRefMethodID),
    ZQ_METHOD(152, paramClass, "isArray", "()Z", paramIsArrayMethodID),
    ZQ_METHOD(153, structDescClass, "getTargetJNI", "()Ljava/lang/String;", structDescGetTargetJNIMethodID),
    ZQ_METHOD(154, nativeProxyClass, "release", "()I", nativeProxyReleaseMethodID),
    ZQ_METHOD(155, nativeProxyClass, "queryInterface", "(Ljava/lang/String;)J", nativeProxyQueryInterfaceMethodID),
    ZQ_STATIC_METHOD(156, nativeProxyClass, "thunkFor", "(Ljava/lang/Object;Ljava/lang/String;)J", nativeProxyThunkForMethodID),
    ZQ_METHOD(157, nativeProxyClass, "invokeMatchThread", "(JJI[Ljava/lang/Object;)Ljava/lang/Object;", nativeProxyInvokeMatchThreadMethodID),
    ZQ_STATIC_METHOD(158, nativeProxyClass, "executeVtblCallback", "(JIJ)J", nativeProxyExecuteVtblCallbackInvokeMethodID),
    ZQ_METHOD(159, nativeProxyClass, "getParams", "(JI)[Lcom/orvik/braxonia/Param;", nativeProxyGetParamsMethodID),
    ZQ_METHOD(160, nativeProxyClass, "enumConnectionsNext", "(J[J[Lcom/orvik/braxonia/NativeObjRef;)I", nativeProxyEnumConnnectionsNextMethodID),
    ZQ_STATIC_METHOD(161, nativeProxyClass, "objectFor", "(J)Ljava/lang/Object;", nativeProxyObjectForMethodID),
    ZQ_STATIC_METHOD(162, logClass, "log", "(ILjava/lang/String;)V", logMethodID),
    ZQ_STATIC_METHOD_NAMED(163, logClass, "printStackTrace", "()V", logPrintStackTraceMethodID, "printStackTraceMethodID"),
    ZQ_STATIC_METHOD(164, nativeSetThreadClassLoaderClass, "setClassLoader", "()V", setClassLoaderMethodId, Jni12Only),
    ZQ_STATIC_METHOD(165, javaLangReflectArrayClass, "get", "(Ljava/lang/Object;I)Ljava/lang/Object;", arrayGetElementMethodID),
    ZQ_STATIC_METHOD(166, javaLangReflectArrayClass, "set", "(Ljava/lang/Object;ILjava/lang/Object;)V", arraySetElementMethodID),
    ZQ_METHOD(167, objectProxyClass, "getIdOfName", "(Ljava/lang/String;)I", objectProxyGetIDOfNameMethodID),
    ZQ_METHOD(168, objectProxyClass, "performIDispatchInvoke", "(IJ[Lcom/orvik/braxonia/Variant;)Lcom/orvik/braxonia/Variant;", objectProxyIDispatchInvokeMethodID),
    ZQ_METHOD(169, automationExceptionClass, "getSource", "()Ljava/lang/String;", getSourceMethodID),
    ZQ_METHOD(170, automationExceptionClass, "getDescription", "()Ljava/lang/String;", getDescMethodID),
    ZQ_METHOD(171, automationExceptionClass, "getCode", "()J", getCodeMethodID),
    ZQ_METHOD(172, booleanClass, "<init>", "(Z)V", booleanConstructor),
    ZQ_METHOD(173, byteClass, "<init>", "(B)V", byteConstructor),
    ZQ_METHOD(174, shortClass, "<init>", "(S)V", shortConstructor),
    ZQ_METHOD(175, integerClass, "<init>", "(I)V", integerConstructor),
    ZQ_METHOD(176, longClass, "<init>", "(J)V", longConstructor),
    ZQ_METHOD(177, floatClass, "<init>", "(F)V", floatConstructor),
    ZQ_METHOD(178, doubleClass, "<init>", "(D)V", doubleConstructor),
    ZQ_METHOD(179, nativeProxyClass, "invoke", "(JI[Ljava/lang/Object;)Ljava/lang/Object;", invokeMethodID),
    ZQ_METHOD(180, variantClass, "getVARIANT", "()Ljava/lang/Object;", variantGetVariantMethodID),
    ZQ_METHOD(181, findConnectionPointClass, "getRIIDString", "()Ljava/lang/String;", findCpGetRiidStringMethodID),
    ZQ_METHOD(182, findConnectionPointClass, "setConnectionPoint", "(Lcom/orvik/braxonia/StdObjRef;)V", setConnectionPointMethodID),
    ZQ_METHOD(183, nativeProxyClass, "enumConnectionPoints", "()J", enumConnectionPointsMethodID),
    ZQ_METHOD(184, nativeProxyClass, "findConnectionPoint", "(Ljava/lang/String;)J", findConnectionPointMethodID),
    ZQ_METHOD(185, nativeProxyClass, "getConnectionInterface", "(J)Ljava/lang/String;", getConnectionInterfaceMethodID),
    ZQ_METHOD(186, nativeProxyClass, "getConnectionPointContainer", "()J", getConnectionPointContainerMethodID),
    ZQ_METHOD(187, nativeProxyClass, "advise", "(JLcom/orvik/braxonia/StdObjRef;)J", adviseMethodID),
    ZQ_METHOD(188, nativeProxyClass, "unAdvise", "(JI)Z", unAdviseMethodID),
    ZQ_METHOD(189, nativeProxyClass, "enumConnections", "(J)J", enumConnectionsMethodID),
    ZQ_METHOD(190, adviseClass, "getObjRef", "()Lcom/orvik/braxonia/StdObjRef;", adviseGetObjRefMethodID),
    ZQ_METHOD(191, adviseClass, "setCookie", "(J)V", adviseSetCookieMethodID),
    ZQ_METHOD(192, unAdviseClass, "getCookie", "()J", unAdviseGetCookieMethodID),
};

#undef ZQ_CLASS
#undef ZQ_METHOD
#undef ZQ_STATIC_METHOD
#undef ZQ_STATIC_METHOD_NAMED
#undef ZQ_FIELD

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
    env->ExceptionClear();
    std::snprintf(text, capacity, "*Braxonia for COM error: %s(%s, %s, %s, %s) failed", lookupWord(row.kind),
                  row.entryName, row.classEntryName, row.name, row.signature);
    return false;
}

}  // namespace

const JniLookup* jniLookups(size_t* count) {
    *count = sizeof kLookups / sizeof kLookups[0];
    return kLookups;
}

bool initJniCache(JNIEnv* env, char* text, size_t capacity) {
    bool jni11 = env->GetVersion() == 0x00010001;
    for (const JniLookup& row : kLookups) {
        if (row.jni12Only && jni11) continue;
        if (!lookUp(env, row, text, capacity)) return false;
    }
    return true;
}

}  // namespace nativeinvoke
