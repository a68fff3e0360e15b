// The Invoke sequence against the test server: argument order, the property-put name,
// the retry without a result pointer, and COM exceptions.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "java_to_com/dispatch_invoke.h"
#include "test_dispatch_server.h"
#include "zq/bstr.h"
#include "zq/com_ptr.h"

using zq::bridge::DispatchArguments;
using zq::bridge::ExceptionInfo;
using zq::testcom::TestDispatchServer;

namespace {

using OleString = std::basic_string<OLECHAR>;

// Gives each test a new server and an emptied call log. The log is static, so without the reset a
// test could read lastCall or runs left by the one before. Tests fill a DispatchArguments, send it
// through call(), then compare the HRESULT and the log.
class DispatchInvoke : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        TestDispatchServer::resetLog();
        server = zq::ComPtr<IDispatch>::attach(new TestDispatchServer());
    }
    void TearDown() override {
        // The server goes before CoUninitialize. Left to the member's destructor, it would be
        // released only after COM had been shut down for this thread.
        server.reset();
        CoUninitialize();
    }

    // The flags are used twice: args.params() decides from them whether the value is named, and
    // Invoke receives them as they are. A null calls means that the caller doesn't want the count
    // of attempts.
    HRESULT call(DISPID id, WORD flags, DispatchArguments& args, VARIANT* result, ExceptionInfo& exception,
                 int* calls = nullptr) {
        DISPPARAMS params = args.params(flags);
        return zq::bridge::invokeWithResultFallback(server.get(), id, flags, &params, result, exception, calls);
    }

    zq::ComPtr<IDispatch> server;
};

// IDispatch takes its arguments last first, while forParameter() counts in Java order. Three
// different types make the order visible: I2, BSTR, R8 must be logged as R8, BSTR, I2.
TEST_F(DispatchInvoke, JavaParametersArriveInReverse) {
    DispatchArguments args(3);
    ASSERT_TRUE(args.ok());
    args.forParameter(0)->vt = VT_I2;
    args.forParameter(1)->vt = VT_BSTR;
    args.forParameter(1)->bstrVal = SysAllocString(OLESTR("b"));
    args.forParameter(2)->vt = VT_R8;
    ExceptionInfo exception;
    EXPECT_EQ(call(zq::testcom::kRecord, DISPATCH_METHOD, args, nullptr, exception), S_OK);
    EXPECT_EQ(TestDispatchServer::lastCall.argTypes, (std::vector<VARTYPE>{VT_R8, VT_BSTR, VT_I2}));
}

TEST_F(DispatchInvoke, NoParametersPassNoBlock) {
    DispatchArguments args(0);
    EXPECT_TRUE(args.ok());
    DISPPARAMS params = args.params(DISPATCH_METHOD);
    EXPECT_EQ(params.rgvarg, nullptr);
    EXPECT_EQ(params.cArgs, 0u);
    EXPECT_EQ(params.cNamedArgs, 0u);
}

// COM wants the new value of a property put named DISPID_PROPERTYPUT. The last row sets both put
// flags and expects no name, so testing the flags for either bit would not be enough.
TEST_F(DispatchInvoke, OnlyAPlainPropertyPutNamesItsValue) {
    struct Case {
        WORD flags;
        bool named;
    };
    const Case cases[] = {{DISPATCH_METHOD, false},
                          {DISPATCH_PROPERTYGET, false},
                          {DISPATCH_METHOD | DISPATCH_PROPERTYGET, false},
                          {DISPATCH_PROPERTYPUT, true},
                          {DISPATCH_PROPERTYPUTREF, true},
                          {DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, false}};
    for (const Case& c : cases) {
        DispatchArguments args(1);
        args.forParameter(0)->vt = VT_I4;
        ExceptionInfo exception;
        // The HRESULT is left unchecked, since this test is about the names the server logged.
        call(zq::testcom::kRecord, c.flags, args, nullptr, exception);
        std::vector<DISPID> want;
        if (c.named) want.push_back(DISPID_PROPERTYPUT);
        EXPECT_EQ(TestDispatchServer::lastCall.namedArgs, want) << "flags " << c.flags;
    }
}

// Both calls reach the same server object, which has to hold 1234 from the put until the get reads
// it back.
TEST_F(DispatchInvoke, PropertyPutThenGet) {
    DispatchArguments put(1);
    put.forParameter(0)->vt = VT_I4;
    put.forParameter(0)->lVal = 1234;
    ExceptionInfo exception;
    ASSERT_EQ(call(zq::testcom::kValue, DISPATCH_PROPERTYPUT, put, nullptr, exception), S_OK);
    DispatchArguments none(0);
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(call(zq::testcom::kValue, DISPATCH_PROPERTYGET, none, &result, exception), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 1234);
}

// The field calls is the number of Invoke attempts expected: 2 where the first is refused and
// repeated, otherwise 1.
struct RetryCase {
    const char* name;
    DISPID id;
    HRESULT want;
    int calls;
};

TEST_F(DispatchInvoke, RepeatedWithoutResultOnlyWhenRefusedBeforeRunning) {
    const RetryCase cases[] = {
        {"refuses the result pointer", zq::testcom::kRefusesResult, S_OK, 2},
        {"succeeds", zq::testcom::kRecord, S_OK, 1},
        // These ran: performing them again would repeat their side effects.
        {"succeeds with S_FALSE", zq::testcom::kSucceedsFalse, S_FALSE, 1},
        {"fails after running", zq::testcom::kFails, E_FAIL, 1},
        {"raises a COM exception", zq::testcom::kRaise, DISP_E_EXCEPTION, 1},
    };
    for (const RetryCase& c : cases) {
        // The log is emptied for each row, so that runs and lastCall describe this row alone.
        TestDispatchServer::resetLog();
        DispatchArguments args(0);
        ExceptionInfo exception;
        VARIANT result;
        VariantInit(&result);
        int calls = 0;
        EXPECT_EQ(call(c.id, DISPATCH_METHOD, args, &result, exception, &calls), c.want) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        // The server counts the refused attempt too, so kRefusesResult must show 2 here, the same
        // number the caller was given.
        EXPECT_EQ(TestDispatchServer::runs[c.id], c.calls) << c.name;
        // This bites only on the row with two calls, where the second attempt must have come
        // without a result pointer. For the other rows the condition is false whatever was logged.
        EXPECT_FALSE(TestDispatchServer::lastCall.hadResultPointer && c.calls == 2) << c.name;
        VariantClear(&result);
    }
}

TEST_F(DispatchInvoke, ComExceptionCarriesSourceDescriptionAndCode) {
    DispatchArguments args(0);
    ExceptionInfo exception;
    HRESULT hr = call(zq::testcom::kRaise, DISPATCH_METHOD, args, nullptr, exception);
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    EXPECT_TRUE(exception.reported(hr));
    // The HRESULT says only that an exception was raised; the server's own error code travels in
    // scode.
    EXPECT_EQ(exception->scode, E_INVALIDARG);
    // Wrapping both sides in OleString compares the characters; bare pointers would compare
    // addresses.
    EXPECT_EQ(OleString(exception->bstrSource), OleString(OLESTR("ZqTestServer")));
    EXPECT_EQ(OleString(exception->bstrDescription), OleString(OLESTR("Deliberate failure")));
}

// Stands for a server that delays its error details until asked. The BSTR allocated here passes to
// whoever holds the EXCEPINFO.
HRESULT STDMETHODCALLTYPE fillLater(EXCEPINFO* info) {
    info->scode = E_ACCESSDENIED;
    info->bstrDescription = SysAllocString(OLESTR("filled in later"));
    return S_OK;
}

TEST(ExceptionInfoOwner, DeferredFillInRunsOnceAndStringsAreFreed) {
    ExceptionInfo exception;
    EXPECT_TRUE(exception.empty());
    // The callback alone, with no code or text yet, already counts as content.
    exception.get()->pfnDeferredFillIn = fillLater;
    EXPECT_FALSE(exception.empty());
    exception.complete();
    EXPECT_EQ(exception->scode, E_ACCESSDENIED);
    // complete() must null the pointer after running it, so a second completion would find nothing
    // to call.
    EXPECT_EQ(exception->pfnDeferredFillIn, nullptr);
    // Filled-in details count as reported with a plain E_FAIL too, not just with DISP_E_EXCEPTION.
    EXPECT_TRUE(exception.reported(E_FAIL));
    exception.clear();
    EXPECT_TRUE(exception.empty());
}

}  // namespace
