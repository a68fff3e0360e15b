// Per-thread error info: set, take once, and the thread's slot is its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

namespace {
using OleString = std::basic_string<OLECHAR>;

// Checks the error info slot that each thread has: SetErrorInfo fills or clears it, and
// GetErrorInfo empties it while handing the object over. makeErrorInfo builds an object through
// ICreateErrorInfo and returns its IErrorInfo side with one reference, which the caller must
// release. The tests release it right after SetErrorInfo, so from then on the slot keeps the
// object alive.
IErrorInfo* makeErrorInfo(const OLECHAR* source, const OLECHAR* description) {
    ICreateErrorInfo* create = nullptr;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetHelpContext(42);
    IErrorInfo* info = nullptr;
    EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    // The IErrorInfo pointer holds its own reference, so the object outlives this release.
    create->Release();
    return info;
}
}  // namespace

TEST(ErrorInfo, GetTakesTheInfoOnce) {
    IErrorInfo* info = makeErrorInfo(OLESTR("Source"), OLESTR("Went wrong"));
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    info->Release();

    IErrorInfo* got = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    ASSERT_NE(got, nullptr);
    BSTR source = nullptr, description = nullptr;
    DWORD context = 0;
    EXPECT_EQ(got->GetSource(&source), S_OK);
    EXPECT_EQ(got->GetDescription(&description), S_OK);
    EXPECT_EQ(got->GetHelpContext(&context), S_OK);
    EXPECT_EQ(OleString(source), OleString(OLESTR("Source")));
    EXPECT_EQ(OleString(description), OleString(OLESTR("Went wrong")));
    EXPECT_EQ(context, 42u);
    SysFreeString(source);
    SysFreeString(description);
    got->Release();

    // The slot is empty now. S_FALSE is a success code, so a caller has to compare with S_OK or
    // test the pointer; the start value 1 shows that null is really written.
    IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);
}

TEST(ErrorInfo, SetNullClearsAndThreadsDoNotShare) {
    IErrorInfo* info = makeErrorInfo(OLESTR("A"), OLESTR("B"));
    SetErrorInfo(0, info);
    info->Release();

    HRESULT otherThread = E_FAIL;
    // The info is still in this thread's slot while the other thread looks at its own. The join
    // comes before the result is read.
    std::thread([&] {
        IErrorInfo* got = nullptr;
        otherThread = GetErrorInfo(0, &got);
    }).join();
    EXPECT_EQ(otherThread, S_FALSE);

    EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
    IErrorInfo* got = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
}

TEST(ErrorInfo, CreatedObjectAnswersBothInterfaces) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    IUnknown* unk = nullptr;
    EXPECT_EQ(create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    IDispatch* disp = nullptr;
    EXPECT_EQ(create->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), E_NOINTERFACE);
    EXPECT_EQ(disp, nullptr);
    // No source was set, so GetSource succeeds and replaces the start value with a null BSTR.
    BSTR none = reinterpret_cast<BSTR>(1);
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    EXPECT_EQ(info->GetSource(&none), S_OK);
    EXPECT_EQ(none, nullptr);
    info->Release();
    unk->Release();
    create->Release();
}
