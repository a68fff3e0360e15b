// Calls between Java and COM through nativeinvoke in a real JVM. Java to COM through
// IDispatch (two VT_I4 arguments; one VT_BSTR argument): loops in Java of calls of
// nativeIDispatchInvoke, against the same loops of a hand-written native that makes only
// the JNI and COM calls the request's contract forces (read the request, fetch the
// interface from the reference, convert the arguments, Invoke, write status and result
// back). COM to Java through a native object for a Java object (two int arguments), against
// an empty JNI native called from C++ the same way as the Java callback.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <zq/registry_key.h>

#include "jvm_host.h"

// A custom interface of the Java object: one method after IUnknown's three.
struct IBenchJavaTarget : IUnknown {
    STDMETHOD(Add)(int a, int b) PURE;
};

namespace {

constexpr char kServerClsid[] = "8c3b1a52-6e0d-4f7a-9b21-3c4d5e6f7081";

void JNICALL emptyNative(JNIEnv*, jobject, jobject) {}

// What the minimal native needs, looked up once.
struct Contract {
    jclass variantClass;
    jfieldID dispId, dwFlags, parameters, returnStatus, ptr, gitCookie, vt, lVal, bstrVal;
    jmethodID getIIDString, getResult;
    IGlobalInterfaceTable* table;
    LONG(*javaThread)();
} contract;

// NativeObjRef.nativeIDispatchInvoke's contract for requests of VT_I4 and VT_BSTR arguments
// and a VT_I4 result, and nothing more.
void JNICALL minimalInvoke(JNIEnv* env, jobject, jobject ref, jobject request) {
    contract.javaThread();
    DISPID id = env->GetIntField(request, contract.dispId);
    auto flags = static_cast<WORD>(env->GetLongField(request, contract.dwFlags));
    auto parameters = static_cast<jobjectArray>(env->GetObjectField(request, contract.parameters));
    // The interface: the reference's pointer, else its table cookie and identifier.
    IDispatch* target = reinterpret_cast<IDispatch*>(static_cast<intptr_t>(env->GetLongField(ref, contract.ptr)));
    if (target != nullptr) {
        target->AddRef();
    } else {
        DWORD cookie = static_cast<DWORD>(env->GetIntField(ref, contract.gitCookie));
        auto text = static_cast<jstring>(env->CallObjectMethod(ref, contract.getIIDString));
        if (env->ExceptionCheck()) return;
        jchar wide[36];
        char narrow[37];
        env->GetStringRegion(text, 0, 36, wide);
        for (int i = 0; i < 36; ++i) narrow[i] = static_cast<char>(wide[i]);
        narrow[36] = 0;
        IID iid;
        UuidFromStringA(reinterpret_cast<RPC_CSTR>(narrow), &iid);
        contract.table->GetInterfaceFromGlobal(cookie, iid, reinterpret_cast<void**>(&target));
    }
    jsize count = env->GetArrayLength(parameters);
    VARIANT args[2];
    for (jsize i = 0; i < count; ++i) {
        VARIANT* v = &args[count - 1 - i];
        jobject value = env->GetObjectArrayElement(parameters, i);
        if (!env->IsInstanceOf(value, contract.variantClass)) return;
        v->vt = static_cast<VARTYPE>(env->GetIntField(value, contract.vt));
        if (v->vt == VT_I4) {
            v->lVal = env->GetIntField(value, contract.lVal);
        } else {
            auto s = static_cast<jstring>(env->GetObjectField(value, contract.bstrVal));
            jsize length = env->GetStringLength(s);
            v->bstrVal = SysAllocStringLen(nullptr, static_cast<UINT>(length));
            env->GetStringRegion(s, 0, length, reinterpret_cast<jchar*>(v->bstrVal));
        }
    }
    DISPPARAMS params = {args, nullptr, static_cast<UINT>(count), 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    UINT argError = 0;
    HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &exception, &argError);
    target->Release();
    for (jsize i = 0; i < count; ++i) VariantClear(&args[i]);
    env->SetLongField(request, contract.returnStatus, static_cast<jlong>(static_cast<uint32_t>(hr)));
    jobject out = env->CallObjectMethod(request, contract.getResult);
    if (env->ExceptionCheck()) return;
    env->SetIntField(out, contract.vt, result.vt);
    env->SetIntField(out, contract.lVal, result.lVal);
}

// The benchmark's own registry file, so that the CLSID resolves to this tree's test server.
void registerServer() {
    setenv("ZQ_REGISTRY", ZQ_BENCH_REGISTRY, 1);
    std::string key = std::string("CLSID\\{") + kServerClsid + "}\\InprocServer32";
    zq::UniqueHkey server;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, server.put(),
                        nullptr) != ERROR_SUCCESS) {
        zqbench::fail("writing " ZQ_BENCH_REGISTRY);
    }
    const char module[] = ZQ_TEST_COM_SERVER;
    RegSetValueExA(server.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module), sizeof module);
    RegSetValueExA(server.get(), "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Both"), 5);
}

struct Jvm : zqbench::JvmHost {
    jobject bench = nullptr;
    jobject server = nullptr;
    jobject twoInts = nullptr;
    jobject bstr = nullptr;
    IBenchJavaTarget* javaTarget = nullptr;
    jmethodID invoke = nullptr;
    jmethodID emptyCall = nullptr;
    jmethodID check = nullptr;
    jmethodID checkJavaCalls = nullptr;
    jmethodID loop = nullptr;

    Jvm() : JvmHost((registerServer(), ZQ_BENCH_CLASS_PATH)) {
        jclass benchClass = findClass("zq/bench/DispatchBench");
        bindNative(benchClass, "empty", "(Ljava/lang/Object;)V", reinterpret_cast<void*>(&emptyNative));
        bindNative(benchClass, "minimalInvoke", "(Lcom/orvik/braxonia/NativeObjRef;Lcom/orvik/braxonia/Invoke;)V",
                   reinterpret_cast<void*>(&minimalInvoke));
        jmethodID constructor = env->GetMethodID(benchClass, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
        bench = global(env->NewObject(benchClass, constructor, env->NewStringUTF(ZQ_NATIVEINVOKE),
                                      env->NewStringUTF(kServerClsid)),
                       "creating the COM object");
        server = field(benchClass, "server", "Lcom/orvik/braxonia/NativeObjRef;");
        twoInts = field(benchClass, "twoInts", "Lcom/orvik/braxonia/Invoke;");
        bstr = field(benchClass, "bstr", "Lcom/orvik/braxonia/Invoke;");
        javaTarget = reinterpret_cast<IBenchJavaTarget*>(
            static_cast<intptr_t>(env->GetLongField(bench, env->GetFieldID(benchClass, "thunk", "J"))));
        invoke = env->GetMethodID(env->GetObjectClass(server), "nativeIDispatchInvoke", "(Lcom/orvik/braxonia/Invoke;)V");
        emptyCall = env->GetMethodID(benchClass, "empty", "(Ljava/lang/Object;)V");
        check = env->GetMethodID(benchClass, "check", "(Lcom/orvik/braxonia/Invoke;)V");
        checkJavaCalls = env->GetMethodID(benchClass, "checkJavaCalls", "(J)V");
        loop = env->GetMethodID(benchClass, "loop", "(Lcom/orvik/braxonia/Invoke;IZ)V");
        if (invoke == nullptr || emptyCall == nullptr || check == nullptr || checkJavaCalls == nullptr ||
            loop == nullptr) {
            zqbench::raised(env, "method lookup");
        }
        lookUpContract();
    }
    void lookUpContract() {
        contract.variantClass = findClass("com/orvik/braxonia/Variant");
        jclass invokeClass = findClass("com/orvik/braxonia/Invoke");
        jclass refClass = findClass("com/orvik/braxonia/NativeObjRef");
        contract.dispId = env->GetFieldID(invokeClass, "dispId", "I");
        contract.dwFlags = env->GetFieldID(invokeClass, "dwFlags", "J");
        contract.parameters = env->GetFieldID(invokeClass, "parameters", "[Lcom/orvik/braxonia/Variant;");
        contract.returnStatus = env->GetFieldID(invokeClass, "returnStatus", "J");
        contract.getResult = env->GetMethodID(invokeClass, "getResult", "()Lcom/orvik/braxonia/Variant;");
        contract.ptr = env->GetFieldID(refClass, "ptr", "J");
        contract.gitCookie = env->GetFieldID(refClass, "gitCookie", "I");
        contract.getIIDString = env->GetMethodID(refClass, "getIIDString", "()Ljava/lang/String;");
        contract.vt = env->GetFieldID(contract.variantClass, "vt", "I");
        contract.lVal = env->GetFieldID(contract.variantClass, "lVal", "I");
        contract.bstrVal = env->GetFieldID(contract.variantClass, "bstrVal", "Ljava/lang/String;");
        if (env->ExceptionCheck()) zqbench::raised(env, "the request's members");
        if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&contract.table)))) {
            zqbench::fail("the interface table");
        }
        // The same thread marking as nativeinvoke's natives: its own export.
        HMODULE library = LoadLibraryA(ZQ_NATIVEINVOKE);
        contract.javaThread = reinterpret_cast<LONG (*)()>(
            reinterpret_cast<void*>(library != nullptr ? GetProcAddress(library, "javaThread") : nullptr));
        if (contract.javaThread == nullptr) zqbench::fail("javaThread");
    }
    jobject field(jclass cls, const char* name, const char* signature) {
        return global(env->GetObjectField(bench, env->GetFieldID(cls, name, signature)), name);
    }
    void call(jobject object, jmethodID method, jobject request) {
        env->CallVoidMethod(object, method, request);
        if (env->ExceptionCheck()) zqbench::raised(env, "the call");
    }
    // Measured calls must be working calls: the result is checked before and after.
    void checkAnswer(jobject request) { call(bench, check, request); }
    void expectJavaCalls(int64_t calls) {
        env->CallVoidMethod(bench, checkJavaCalls, static_cast<jlong>(calls));
        if (env->ExceptionCheck()) zqbench::raised(env, "the calls into Java");
    }
};

Jvm& jvm() {
    static Jvm instance;
    return instance;
}

// Calls made from Java, kLoop per iteration, so that the figure is the native's and not the
// call from C++ into Java.
constexpr jint kLoop = 100;

void loopDispatch(benchmark::State& state, jobject Jvm::*request, bool minimal) {
    Jvm& j = jvm();
    auto once = [&] {
        j.env->CallVoidMethod(j.bench, j.loop, j.*request, jint{1}, static_cast<jboolean>(minimal));
        if (j.env->ExceptionCheck()) zqbench::raised(j.env, "the call");
        j.checkAnswer(j.*request);
    };
    once();
    for (auto _ : state) j.env->CallVoidMethod(j.bench, j.loop, j.*request, kLoop, static_cast<jboolean>(minimal));
    if (j.env->ExceptionCheck()) zqbench::raised(j.env, "the calls");
    once();
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void callEmptyNative(benchmark::State& state, jobject Jvm::*request) {
    Jvm& j = jvm();
    for (auto _ : state) j.call(j.bench, j.emptyCall, j.*request);
}

// Each call reaches the Java callback, which counts it and checks its slot.
void callJavaThroughThunk(benchmark::State& state) {
    Jvm& j = jvm();
    int64_t calls = 0;
    j.expectJavaCalls(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(j.javaTarget->Add(20, 22));
        ++calls;
    }
    j.expectJavaCalls(calls);
}

// Add(20, 22) and Length("a BSTR argument"), each against the minimal native given the same request.
BENCHMARK_CAPTURE(loopDispatch, twoInts, &Jvm::twoInts, false)->Name("BM_IDispatchInvokeTwoInts");
BENCHMARK_CAPTURE(loopDispatch, twoInts, &Jvm::twoInts, true)->Name("BM_Baseline_IDispatchInvokeTwoInts");
BENCHMARK_CAPTURE(loopDispatch, bstr, &Jvm::bstr, false)->Name("BM_IDispatchInvokeBstr");
BENCHMARK_CAPTURE(loopDispatch, bstr, &Jvm::bstr, true)->Name("BM_Baseline_IDispatchInvokeBstr");
// A COM client's Add(20, 22) on the Java object's native object, against the same empty native.
BENCHMARK(callJavaThroughThunk)->Name("BM_ThunkCallIntoJava");
BENCHMARK_CAPTURE(callEmptyNative, thunk, &Jvm::twoInts)->Name("BM_Baseline_ThunkCallIntoJava");

}  // namespace
