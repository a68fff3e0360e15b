// GUID text both ways, COM form and RPC form.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {
// Checks GUID text in two forms: the COM form, wide text in upper case with braces, and the RPC
// form, narrow text in lower case without them. Both tests compare with one sample whose 16 bytes
// all differ, so a swapped or misplaced byte would show. The last test looks at the bits of fresh
// GUIDs instead of their text.
const GUID sample = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
using OleString = std::basic_string<OLECHAR>;
}  // namespace

TEST(GuidText, ComFormIsUpperCaseWithBraces) {
    // 32 digits, 4 hyphens, 2 braces and the terminator make 39. The returned count includes the
    // terminator, and a buffer one character shorter gives 0.
    OLECHAR text[39];
    EXPECT_EQ(StringFromGUID2(sample, text, 39), 39);
    EXPECT_EQ(OleString(text), OleString(OLESTR("{00112233-4455-6677-8899-AABBCCDDEEFF}")));
    EXPECT_EQ(StringFromGUID2(sample, text, 38), 0);
}

TEST(GuidText, ComFormParsesEitherCase) {
    // The two parsers differ in their errors: IIDFromString answers E_INVALIDARG for the texts of
    // the wrong length and CO_E_IIDSTRING for the bad digit, while CLSIDFromString gives
    // CO_E_CLASSSTRING for all three.
    struct Case {
        const OLECHAR* text;
        HRESULT clsidResult;
        HRESULT iidResult;
    } cases[] = {
        {OLESTR("{00112233-4455-6677-8899-AABBCCDDEEFF}"), S_OK, S_OK},
        {OLESTR("{00112233-4455-6677-8899-aabbccddeeff}"), S_OK, S_OK},
        {OLESTR("00112233-4455-6677-8899-AABBCCDDEEFF"), CO_E_CLASSSTRING, E_INVALIDARG},
        {OLESTR("{00112233-4455-6677-8899-AABBCCDDEEF}"), CO_E_CLASSSTRING, E_INVALIDARG},
        {OLESTR("{0011223G-4455-6677-8899-AABBCCDDEEFF}"), CO_E_CLASSSTRING, CO_E_IIDSTRING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        CLSID clsid{};
        IID iid{};
        EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.clsidResult);
        EXPECT_EQ(IIDFromString(c.text, &iid), c.iidResult);
        if (c.clsidResult == S_OK) {
            EXPECT_TRUE(IsEqualGUID(clsid, sample));
        }
        if (c.iidResult == S_OK) {
            EXPECT_TRUE(IsEqualGUID(iid, sample));
        }
    }
}

TEST(GuidText, RpcFormIsLowerCaseWithoutBraces) {
    RPC_CSTR text = nullptr;
    // UuidToStringA takes a non-const pointer, so the constant sample is copied first.
    UUID copy = sample;
    ASSERT_EQ(UuidToStringA(&copy, &text), RPC_S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "00112233-4455-6677-8899-aabbccddeeff");
    // The text was allocated by UuidToStringA and must go back through RpcStringFreeA.
    RpcStringFreeA(&text);

    UUID parsed;
    ASSERT_EQ(UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>("00112233-4455-6677-8899-AABBCCDDEEFF")),
                              &parsed),
              RPC_S_OK);
    EXPECT_TRUE(IsEqualGUID(parsed, sample));
    EXPECT_EQ(UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>("{00112233-4455-6677-8899-AABBCCDDEEFF}")),
                              &parsed),
              RPC_S_INVALID_STRING_UUID);
}

TEST(GuidText, CreatedGuidsAreVersionFourAndDiffer) {
    GUID a, b;
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_FALSE(IsEqualGUID(a, b));
    // The version is in the top four bits of Data3. The variant is in the top two bits of
    // Data4[0], which must be binary 10, so that byte lies between 0x80 and 0xBF.
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}
