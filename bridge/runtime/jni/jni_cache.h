// The cache of the bridge's Java classes and members: filled once per start-up by
// initJniCache, read by name (jniCache.<entry>) and without locks afterwards.
#pragma once

#include <jni.h>

#include <cstddef>

namespace nativeinvoke {

struct JniCache {
    jclass automationExceptionClass = nullptr;
    jclass objectProxyClass = nullptr;
    jclass nativeObjRefClass = nullptr;
    jclass remoteObjRefClass = nullptr;
    jclass dispatchClass = nullptr;
    jclass variantClass = nullptr;
    jclass ndrClass = nullptr;
    jclass javaLangReflectArrayClass = nullptr;
    jclass javaLangThrowableClass = nullptr;
    jclass javaLangThreadClass = nullptr;
    jclass javaLangClassClass = nullptr;
    jclass objectArray2Class = nullptr;
    jclass stringArray2Class = nullptr;
    jclass dateArray2Class = nullptr;
    jclass booleanArray2Class = nullptr;
    jclass byteArray2Class = nullptr;
    jclass shortArray2Class = nullptr;
    jclass intArray2Class = nullptr;
    jclass longArray2Class = nullptr;
    jclass floatArray2Class = nullptr;
    jclass doubleArray2Class = nullptr;
    jclass objectArrayClass = nullptr;
    jclass stringArrayClass = nullptr;
    jclass dateArrayClass = nullptr;
    jclass booleanArrayClass = nullptr;
    jclass byteArrayClass = nullptr;
    jclass shortArrayClass = nullptr;
    jclass intArrayClass = nullptr;
    jclass longArrayClass = nullptr;
    jclass floatArrayClass = nullptr;
    jclass doubleArrayClass = nullptr;
    jclass charArrayClass = nullptr;
    jclass enumerationArrayClass = nullptr;
    jclass runtimeExceptionClass = nullptr;
    jclass arrayStoreExceptionClass = nullptr;
    jclass stringClass = nullptr;
    jclass dateClass = nullptr;
    jclass stdObjRefClass = nullptr;
    jclass objectClazz = nullptr;
    jclass nullPointerExceptionClass = nullptr;
    jclass paramClass = nullptr;
    jclass structDescClass = nullptr;
    jclass numberClass = nullptr;
    jclass booleanClass = nullptr;
    jclass byteClass = nullptr;
    jclass shortClass = nullptr;
    jclass integerClass = nullptr;
    jclass longClass = nullptr;
    jclass floatClass = nullptr;
    jclass doubleClass = nullptr;
    jclass bigDecimalClass = nullptr;
    jclass rpcClass = nullptr;
    jclass invokeClass = nullptr;
    jclass requestClass = nullptr;
    jclass getIdsOfNamesClass = nullptr;
    jclass nativeProxyClass = nullptr;
    jclass findConnectionPointClass = nullptr;
    jclass logClass = nullptr;
    jclass adviseClass = nullptr;
    jclass unAdviseClass = nullptr;
    jclass variantEnumerationClass = nullptr;
    jclass nativeSetThreadClassLoaderClass = nullptr;
    jmethodID toStringMethodID = nullptr;
    jmethodID getClassMethodID = nullptr;
    jmethodID automationExceptionConstructor = nullptr;
    jmethodID automationExceptionFullConstructor = nullptr;
    jmethodID variantEnumerationConstructor = nullptr;
    jmethodID printStackTraceMethodID = nullptr;
    jmethodID threadSetNameMethodID = nullptr;
    jmethodID getComponentTypeMethodID = nullptr;
    jmethodID nativeObjRefConstructor = nullptr;
    jfieldID dispIdFieldID = nullptr;
    jfieldID dwFlagsFieldID = nullptr;
    jfieldID parametersFieldID = nullptr;
    jmethodID getBraxoniaDispatchID = nullptr;
    jmethodID getObjRefMethodID = nullptr;
    jmethodID getIIDStringMethodID = nullptr;
    jmethodID variantVariantConstructor = nullptr;
    jmethodID paramCreateOutValMethodID = nullptr;
    jmethodID paramWrapMethodID = nullptr;
    jmethodID nativeObjRefReleaseMethodID = nullptr;
    jfieldID variantbValFieldID = nullptr;
    jfieldID variantpbValFieldID = nullptr;
    jfieldID variantiValFieldID = nullptr;
    jfieldID variantpiValFieldID = nullptr;
    jfieldID variantlValFieldID = nullptr;
    jfieldID variantplValFieldID = nullptr;
    jfieldID variantintValFieldID = nullptr;
    jfieldID variantfltValFieldID = nullptr;
    jfieldID variantpfltValFieldID = nullptr;
    jfieldID variantdblValFieldID = nullptr;
    jfieldID variantpdblValFieldID = nullptr;
    jfieldID variantdecValFieldID = nullptr;
    jfieldID variantpdecValFieldID = nullptr;
    jfieldID ptrFieldID = nullptr;
    jfieldID gitCookieFieldID = nullptr;
    jfieldID attachedToCanvasID = nullptr;
    jfieldID windowHandleOfCreatedControlID = nullptr;
    jfieldID vtVariantFieldID = nullptr;
    jfieldID rpcNameFieldID = nullptr;
    jfieldID rpcFailedFieldID = nullptr;
    jfieldID rpcIdFieldID = nullptr;
    jfieldID variantcyValFieldID = nullptr;
    jfieldID variantpcyValFieldID = nullptr;
    jfieldID variantbstrValFieldID = nullptr;
    jfieldID variantpbstrValFieldID = nullptr;
    jfieldID variantreturnValueFieldID = nullptr;
    jfieldID variantpreturnValueFieldID = nullptr;
    jfieldID variantboolValFieldID = nullptr;
    jfieldID variantpboolValFieldID = nullptr;
    jfieldID variantdateValFieldID = nullptr;
    jfieldID variantpdateValFieldID = nullptr;
    jfieldID variantpdispValFieldID = nullptr;
    jfieldID variantppdispValFieldID = nullptr;
    jfieldID variantpvarValFieldID = nullptr;
    jfieldID variantarrayValFieldID = nullptr;
    jfieldID returnStatusFieldID = nullptr;
    jfieldID sCodeFieldID = nullptr;
    jfieldID bstrDescriptionFieldID = nullptr;
    jfieldID bstrSourceFieldID = nullptr;
    jmethodID getResultMethodID = nullptr;
    jfieldID opNumFieldID = nullptr;
    jfieldID methodNameFieldID = nullptr;
    jfieldID paramTypesFieldID = nullptr;
    jfieldID paramValuesFieldID = nullptr;
    jfieldID paramVtFieldID = nullptr;
    jfieldID paramFlagsFieldID = nullptr;
    jfieldID paramAssocKindFieldID = nullptr;
    jfieldID paramAssocUuidStrFieldID = nullptr;
    jfieldID paramAssocClassFieldID = nullptr;
    jfieldID paramFixedArrayDimensionsFieldID = nullptr;
    jfieldID paramNameFieldID = nullptr;
    jfieldID paramStructDescFieldID = nullptr;
    jfieldID structDescFieldsFieldID = nullptr;
    jfieldID structDescTargetClassFieldID = nullptr;
    jmethodID getVariantMethodID = nullptr;
    jmethodID variantStringConstructor = nullptr;
    jmethodID byteValueMethod = nullptr;
    jmethodID shortValueMethod = nullptr;
    jmethodID intValueMethod = nullptr;
    jmethodID floatValueMethod = nullptr;
    jmethodID doubleValueMethod = nullptr;
    jmethodID longValueMethod = nullptr;
    jmethodID booleanValueMethod = nullptr;
    jmethodID structDescGetSizeMethodID = nullptr;
    jmethodID javaDateToComDateMethodID = nullptr;
    jmethodID comDateToJavaDateMethodID = nullptr;
    jmethodID javaDecimalToComMethodID = nullptr;
    jmethodID comDecimalToJavaMethodID = nullptr;
    jmethodID nativeProxyAddRefMethodID = nullptr;
    jmethodID paramIsArrayMethodID = nullptr;
    jmethodID structDescGetTargetJNIMethodID = nullptr;
    jmethodID nativeProxyReleaseMethodID = nullptr;
    jmethodID nativeProxyQueryInterfaceMethodID = nullptr;
    jmethodID nativeProxyThunkForMethodID = nullptr;
    jmethodID nativeProxyInvokeMatchThreadMethodID = nullptr;
    jmethodID nativeProxyExecuteVtblCallbackInvokeMethodID = nullptr;
    jmethodID nativeProxyGetParamsMethodID = nullptr;
    jmethodID nativeProxyEnumConnnectionsNextMethodID = nullptr;
    jmethodID nativeProxyObjectForMethodID = nullptr;
    jmethodID logMethodID = nullptr;
    jmethodID logPrintStackTraceMethodID = nullptr;
    jmethodID setClassLoaderMethodId = nullptr;
    jmethodID arrayGetElementMethodID = nullptr;
    jmethodID arraySetElementMethodID = nullptr;
    jmethodID objectProxyGetIDOfNameMethodID = nullptr;
    jmethodID objectProxyIDispatchInvokeMethodID = nullptr;
    jmethodID getSourceMethodID = nullptr;
    jmethodID getDescMethodID = nullptr;
    jmethodID getCodeMethodID = nullptr;
    jmethodID booleanConstructor = nullptr;
    jmethodID byteConstructor = nullptr;
    jmethodID shortConstructor = nullptr;
    jmethodID integerConstructor = nullptr;
    jmethodID longConstructor = nullptr;
    jmethodID floatConstructor = nullptr;
    jmethodID doubleConstructor = nullptr;
    jmethodID invokeMethodID = nullptr;
    jmethodID variantGetVariantMethodID = nullptr;
    jmethodID findCpGetRiidStringMethodID = nullptr;
    jmethodID setConnectionPointMethodID = nullptr;
    jmethodID enumConnectionPointsMethodID = nullptr;
    jmethodID findConnectionPointMethodID = nullptr;
    jmethodID getConnectionInterfaceMethodID = nullptr;
    jmethodID getConnectionPointContainerMethodID = nullptr;
    jmethodID adviseMethodID = nullptr;
    jmethodID unAdviseMethodID = nullptr;
    jmethodID enumConnectionsMethodID = nullptr;
    jmethodID adviseGetObjRefMethodID = nullptr;
    jmethodID adviseSetCookieMethodID = nullptr;
    jmethodID unAdviseGetCookieMethodID = nullptr;
};

extern JniCache jniCache;

// Fills the cache in the order of its lookups. On the first miss: false, with the
// failure text (it begins with '*') in text, cut to capacity and terminated; no Java
// exception is left pending. Entries before the miss are new, later ones keep old values.
bool initJniCache(JNIEnv* env, char* text, size_t capacity);

enum class LookupKind { Class, Method, StaticMethod, Field };

// One lookup: a class into a class entry, or a member of a class entry into its entry.
struct JniLookup {
    int number;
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
