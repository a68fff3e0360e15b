// The Windows declaration of the interface has the Microsoft layout: a tag library that
// calls by Microsoft entry numbers, written without the header, reaches every operation.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fake_request.h"

namespace {

using zq_test::FakeException;
using zq_test::FakeJni;
using zq_test::FakeRequest;

// The tag library gets nothing but the request pointer, so a call that landed on the wrong entry
// would show up as a wrong line in the log.
TEST(MicrosoftLayout, EveryOperationAtItsEntry) {
    HMODULE library = LoadLibraryA("ms_layout_tag.dll");
    ASSERT_NE(nullptr, library);
    auto entry = reinterpret_cast<void (*)(CZQXRequest*)>(reinterpret_cast<void*>(GetProcAddress(library, "LayoutTag")));
    ASSERT_NE(nullptr, entry);
    FakeJni jni;
    FakeRequest request(jni.env());
    // With this single attribute, "Write a" in the log carries its value and "Write A" its name.
    request.attribute("A", "a");
    entry(&request);
    // The whole vector is compared, so a missing, extra or reordered call fails, as does a wrong
    // argument. GetData 1,2 means row 1, column 2.
    std::vector<std::string> expected = {
        "AttributeExists A", "GetAttribute A", "Write a", "GetAttributeList", "Write A", "GetQuery", "GetName",
        "GetRowCount", "GetColumns", "GetData 1,2", "AddRow", "SetData 1,1,cell", "SetQueryString sql",
        "SetTotalTime 42", "GetSetting S", "SetVariable V=v", "CreateStringSet", "Write set ok", "AddQuery made",
        "AddRow", "Debug", "WriteDebug dbg", "SetCustomData", "GetCustomData", "Write custom ok",
    };
    EXPECT_EQ(expected, request.log);
    FreeLibrary(library);
}

// The exception is created here and deleted inside the library, so the test must not delete it
// too. The returned text outlives the object because it is a string literal.
TEST(MicrosoftLayout, EntryZeroIsTheDeletingDestructor) {
    HMODULE library = LoadLibraryA("ms_layout_tag.dll");
    ASSERT_NE(nullptr, library);
    auto readAndDelete = reinterpret_cast<const char* (*)(CZQXException*)>(
        reinterpret_cast<void*>(GetProcAddress(library, "ReadAndDelete")));
    ASSERT_NE(nullptr, readAndDelete);
    int destroyed = 0;
    EXPECT_STREQ("error", readAndDelete(new FakeException(&destroyed)));
    // 0 would mean the destructor never ran, 2 that it ran twice.
    EXPECT_EQ(1, destroyed);
    FreeLibrary(library);
}

TEST(WindowsBridge, LoadsTheRegistryTagWithItselfAndExportsOnlyItsNative) {
    // Must hold before the bridge is loaded; otherwise finding the module afterwards would not
    // show that the bridge brought it in.
    ASSERT_EQ(nullptr, GetModuleHandleA("registrytag.dll"));
    HMODULE bridge = LoadLibraryA("tagbridge.dll");
    ASSERT_NE(nullptr, bridge);
    EXPECT_NE(nullptr, GetModuleHandleA("registrytag.dll")) << "preloaded with the bridge";
    EXPECT_NE(nullptr, GetProcAddress(bridge, "Java_zarquellon_tagext_NativeZqx_processRequest"));
    // This is the Itanium C++ mangled name of signalException(const char*, CZQXRequest*, ...).
    EXPECT_EQ(nullptr, GetProcAddress(bridge, "_Z15signalExceptionPKcP11CZQXRequestz"))
        << "Windows tag libraries carry their own helpers";
    FreeLibrary(bridge);
}

}  // namespace
