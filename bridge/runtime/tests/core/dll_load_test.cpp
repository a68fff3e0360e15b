// The library as the loader sees it: it exports the JNI natives and the thread functions,
// and a copy away from its language library refuses to load (Windows: the process attach
// fails; Linux: the JVM's JNI_OnLoad call fails, a constructor cannot fail the load).
#include <gtest/gtest.h>
#include <windows.h>
#include <jni.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(NativeinvokeLibrary, LoadsNextToItsTextsAndExportsItsEntries) {
    HMODULE library = LoadLibraryA(ZQ_NATIVEINVOKE_LIBRARY);
    ASSERT_NE(library, nullptr) << GetLastError();
    for (const char* name : {"Java_com_orvik_braxonia_NativeObjRef_initializeCOM",
                             "Java_com_orvik_braxonia_NativeObjRef_nativeInitializeThreadCOM",
                             "Java_com_orvik_braxonia_NativeObjRef_setLogLevel",
                             "Java_com_orvik_braxonia_NativeInitInproc_initializeCOM", "threadHandlingInit",
                             "javaThread", "attachThread", "detachThread", "detachThreadManually"})
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    FreeLibrary(library);
}

TEST(NativeinvokeLibrary, ACopyWithoutItsTextsRefusesToLoad) {
    fs::path dir = fs::temp_directory_path() / "zq_nativeinvoke_without_texts";
    fs::create_directories(dir);
    fs::path copy = dir / fs::path(ZQ_NATIVEINVOKE_LIBRARY).filename();
    fs::copy_file(ZQ_NATIVEINVOKE_LIBRARY, copy, fs::copy_options::overwrite_existing);
    SetLastError(0);
    HMODULE library = LoadLibraryA(copy.string().c_str());
#ifdef _WIN32
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
#else
    ASSERT_NE(library, nullptr);
    auto onLoad = reinterpret_cast<jint (*)(JavaVM*, void*)>(reinterpret_cast<void*>(GetProcAddress(library, "JNI_OnLoad")));
    ASSERT_NE(onLoad, nullptr);
    EXPECT_EQ(onLoad(nullptr, nullptr), JNI_ERR);
#endif
    if (library != nullptr) FreeLibrary(library);
    fs::remove_all(dir);
}
