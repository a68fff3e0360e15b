// A type library written at run time with the system's type-library writer, holding what a
// compiler would not let through: module constants, a module variable that is no constant,
// names javac refuses, an alias of itself, a fixed array of eleven dimensions.
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "model_dump.h"
#include "model_fixture.h"
#include "wrapgen/text.h"
#include "zq/bstr.h"
#include "zq/variant.h"

namespace {

using namespace wrapgen;

// typeGuid replaces only the last byte of this value, so a type numbered 0x01 would carry the
// library's own GUID. The numbers handed out below start at 0x10.
const GUID kLibId = {0x7d1c0a10, 0x5e2b, 0x4c61, {0x9a, 0x0e, 0x2f, 0x1b, 0x3c, 0x4d, 0x5f, 0x01}};

// The fixture library's types differ from its LIBID in the last byte.
GUID typeGuidOfFixture(unsigned char n) {
    return {0x7d1c0a10, 0x5e2b, 0x4c61, {0x9a, 0x0e, 0x2f, 0x1b, 0x3c, 0x4d, 0x5e, n}};
}

GUID typeGuid(unsigned char n) {
    GUID g = kLibId;
    g.Data4[7] = n;
    return g;
}

// Building a library takes many calls that can fail, so ok_ works as a latch: check() can clear it
// but not set it again, and save() reports the outcome of all checked steps at once. lib_ stays
// empty when creation fails, so ok() has to be tested before type() or save() is called.
class Writer {
public:
    explicit Writer(const std::basic_string<OLECHAR>& path) {
        ok_ = SUCCEEDED(CreateTypeLib2(SYS_WIN64, path.c_str(), lib_.put()));
        if (!ok_) return;
        lib_->SetGuid(kLibId);
        lib_->SetName(const_cast<LPOLESTR>(L"Hostile"));
        lib_->SetVersion(1, 0);
    }
    bool ok() const { return ok_; }

    // Passing 0 for `guid` leaves the type without a GUID, as the alias Loop does. A failed
    // creation clears ok_ and returns the pointer empty.
    zq::ComPtr<ICreateTypeInfo> type(const OLECHAR* name, TYPEKIND kind, unsigned char guid) {
        zq::ComPtr<ICreateTypeInfo> info;
        if (FAILED(lib_->CreateTypeInfo(const_cast<LPOLESTR>(name), kind, info.put()))) {
            ok_ = false;
            return info;
        }
        if (guid != 0) info->SetGuid(typeGuid(guid));
        return info;
    }

    void check(HRESULT hr) { ok_ = ok_ && SUCCEEDED(hr); }

    // A variable: a constant with `value`, or (value none) a static variable of `type`.
    void variable(ICreateTypeInfo* info, UINT index, const OLECHAR* name, VARIANT* value, TYPEDESC type) {
        // The member id is built from the index, so variables of one type get distinct ids as long
        // as the caller counts up from 0. `value` is only borrowed for the call. lpvarValue shares
        // its storage with oInst in VARDESC, so it is written for constants alone and stays zero
        // for a static variable.
        VARDESC desc{};
        desc.memid = static_cast<MEMBERID>(0x40000000 + index);
        desc.varkind = value != nullptr ? VAR_CONST : VAR_STATIC;
        if (value != nullptr) desc.lpvarValue = value;
        desc.elemdescVar.tdesc = type;
        check(info->AddVarDesc(index, &desc));
        check(info->SetVarName(index, const_cast<LPOLESTR>(name)));
    }

    // The file may be written even after an earlier checked step failed; the result is still false
    // then, because ok_ keeps the earlier failure.
    bool save() {
        check(lib_->SaveAllChanges());
        return ok_;
    }

private:
    zq::ComPtr<ICreateTypeLib2> lib_;
    bool ok_ = false;
};

// Everything but vt stays zero. For VT_USERDEFINED the caller must still fill in hreftype, and for
// VT_CARRAY lpadesc, before the description is used.
TYPEDESC simple(VARTYPE vt) {
    TYPEDESC t{};
    t.vt = vt;
    return t;
}

// Writing the widest union member serves all the integer types: on a little-endian machine the low
// bytes are where the narrower members are read. A VT_I2 of -5 reads back from iVal as -5, and a
// VT_UI2 of 40000 from uiVal as 0x9C40, which is 40000.
zq::Variant value(VARTYPE vt, LONGLONG n) {
    zq::Variant v;
    v->vt = vt;
    v->llVal = n;
    return v;
}

// A VT_BSTR variant must hold a string from the BSTR allocator, which stores the length in front
// of the characters; a pointer to the literal would not do.
zq::Variant text(const OLECHAR* s) {
    zq::Variant v;
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(s);
    return v;
}

// Gives the path relative to the working directory, or an empty string if creation or a checked
// step failed, which the test asserts against.
std::string writeHostileLibrary() {
    const std::basic_string<OLECHAR> path = L"hostile.tlb";
    Writer w(path);
    if (!w.ok()) return {};

    zq::ComPtr<ICreateTypeInfo> consts = w.type(L"Consts", TKIND_MODULE, 0x10);
    // Several values lie past the signed range of their width: 40000 is above 32767 and 200 above
    // 127, while 0xFFFFFFFF has all bits set. The lowest int is written as a subtraction because
    // 2147483648 does not fit an int before the minus is applied.
    zq::Variant i2 = value(VT_I2, -5), ui2 = value(VT_UI2, 40000), i4 = value(VT_I4, -2147483647 - 1),
                ui1 = value(VT_UI1, 200), i1 = value(VT_I1, -100), ui4 = value(VT_UI4, 0xFFFFFFFF);
    zq::Variant r4;
    r4->vt = VT_R4;
    r4->fltVal = 1.5f;
    zq::Variant str = text(L"a\nb\\c\"d\te\a");
    zq::Variant flag;
    // constantText has no Java literal for VT_BOOL, so this constant exercises the unsupported
    // path inside a whole library.
    flag->vt = VT_BOOL;
    flag->boolVal = VARIANT_TRUE;
    UINT index = 0;
    w.variable(consts.get(), index++, L"SMALL", i2.get(), simple(VT_I2));
    w.variable(consts.get(), index++, L"WIDE", ui2.get(), simple(VT_UI2));
    w.variable(consts.get(), index++, L"LOWEST", i4.get(), simple(VT_I4));
    w.variable(consts.get(), index++, L"HIGH_BYTE", ui1.get(), simple(VT_UI1));
    w.variable(consts.get(), index++, L"LOW_BYTE", i1.get(), simple(VT_I1));
    w.variable(consts.get(), index++, L"ALL_BITS", ui4.get(), simple(VT_UI4));
    w.variable(consts.get(), index++, L"HALF", r4.get(), simple(VT_R4));
    w.variable(consts.get(), index++, L"TEXT", str.get(), simple(VT_BSTR));
    w.variable(consts.get(), index++, L"YES", flag.get(), simple(VT_BOOL));
    // A blank cannot stand in a Java identifier. The value is the valid one of SMALL, so only the
    // name is at odds with Java.
    w.variable(consts.get(), index++, L"not valid", i2.get(), simple(VT_I2));
    w.variable(consts.get(), index++, L"Counter", nullptr, simple(VT_I4));

    zq::ComPtr<ICreateTypeInfo> levels = w.type(L"Levels", TKIND_ENUM, 0x11);
    // `two` holds a VT_I2 while the enum variable is declared VT_I4, so value type and declared
    // type differ on purpose of the case.
    zq::Variant one = value(VT_I4, 1), two = value(VT_I2, 2);
    w.variable(levels.get(), 0, L"One", one.get(), simple(VT_I4));
    w.variable(levels.get(), 1, L"Two", two.get(), simple(VT_I4));
    // A Java identifier cannot begin with a digit, and `null` is a reserved literal although its
    // letters are all legal.
    w.variable(levels.get(), 2, L"3rd", one.get(), simple(VT_I4));
    w.variable(levels.get(), 3, L"null", two.get(), simple(VT_I4));

    w.type(L"not-java", TKIND_RECORD, 0x12);

    // An alias that names itself.
    zq::ComPtr<ICreateTypeInfo> loop = w.type(L"Loop", TKIND_ALIAS, 0);
    // AddRefTypeInfo wants the reading interface, ITypeInfo, while creation returned the writing
    // one, hence the query on the same object.
    zq::ComPtr<ITypeInfo> loopInfo;
    w.check(loop.queryInterface(IID_ITypeInfo, loopInfo));
    HREFTYPE self = 0;
    // An HREFTYPE has meaning only within the type info that issued it. That is why Deep asks for
    // its own reference to Loop further down instead of reusing `self`.
    if (loopInfo) w.check(loop->AddRefTypeInfo(loopInfo.get(), &self));
    TYPEDESC toSelf = simple(VT_USERDEFINED);
    toSelf.hreftype = self;
    w.check(loop->SetTypeDescAlias(&toSelf));

    zq::ComPtr<ICreateTypeInfo> deep = w.type(L"Deep", TKIND_RECORD, 0x13);
    // ARRAYDESC ends in a one-element bounds array, so the extra dimensions need room behind the
    // struct. The buffer has to live until AddVarDesc has run, since `fixed` points into it.
    std::vector<unsigned char> room(sizeof(ARRAYDESC) + 11 * sizeof(SAFEARRAYBOUND));
    auto* dims = reinterpret_cast<ARRAYDESC*>(room.data());
    dims->tdescElem = simple(VT_I2);
    dims->cDims = 11;
    // Each bound is one element starting at 0, so the array has eleven dimensions but holds a
    // single short.
    for (int i = 0; i < 11; ++i) dims->rgbounds[i] = {1, 0};
    TYPEDESC fixed = simple(VT_CARRAY);
    fixed.lpadesc = dims;
    VARDESC field{};
    field.memid = 0x40000000;
    field.varkind = VAR_PERINSTANCE;
    field.elemdescVar.tdesc = fixed;
    w.check(deep->AddVarDesc(0, &field));
    w.check(deep->SetVarName(0, const_cast<LPOLESTR>(L"cells")));
    HREFTYPE loopRef = 0;
    if (loopInfo) w.check(deep->AddRefTypeInfo(loopInfo.get(), &loopRef));
    // The same VARDESC serves the three fields in turn; memid and tdesc must both be replaced
    // before each further AddVarDesc.
    field.memid = 0x40000001;
    field.elemdescVar.tdesc = simple(VT_USERDEFINED);
    field.elemdescVar.tdesc.hreftype = loopRef;
    w.check(deep->AddVarDesc(1, &field));
    w.check(deep->SetVarName(1, const_cast<LPOLESTR>(L"looped")));
    field.memid = 0x40000002;
    field.elemdescVar.tdesc = simple(VT_I4);
    w.check(deep->AddVarDesc(2, &field));
    w.check(deep->SetVarName(2, const_cast<LPOLESTR>(L"bad field")));
    return w.save() ? "hostile.tlb" : std::string();
}

class HostileLibrary : public wrapgen::testing::ModelTest {};

TEST_F(HostileLibrary, IsModelledWithoutWhatJavaCannotTake) {
    const std::string path = writeHostileLibrary();
    ASSERT_FALSE(path.empty());
    AddTypelibOutputDir(path, "out");
    AddTypelibPackage(path, "hostile");
    CLibrary library;
    ASSERT_EQ(library.Load(nullptr), S_OK);
    const std::string dump = wrapgen::testing::dumpModel();
    // Both files are opened in binary so that newlines are not translated and the comparison is
    // byte for byte. An expected file that cannot be opened reads as empty text and shows up as a
    // difference.
    std::ifstream in(ZQ_HOSTILE_EXPECTED_DUMP, std::ios::binary);
    std::ostringstream expected;
    expected << in.rdbuf();
    if (dump != expected.str()) {
        std::ofstream("hostile.actual", std::ios::binary) << dump;
        // A non-fatal failure, so the rule check and the deletion of the library below still run.
        ADD_FAILURE() << "dump differs from " << ZQ_HOSTILE_EXPECTED_DUMP << ":\n" << dump;
    }
    EXPECT_EQ(wrapgen::testing::modelViolations(), "");
    DeleteFileA(path.c_str());
}

}  // namespace

namespace {

// No tool at hand writes a function with a negative virtual-table offset; the member is built
// from a real description of the fixture with only its offset changed.
TEST_F(HostileLibrary, ANegativeSlotIsRefused) {
    zq::ComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadTypeLib(toUtf16(wrapgen::testing::hostPath(ZQ_MODEL_FIXTURE_TLB)).c_str(), lib.put()), S_OK);
    zq::ComPtr<ITypeInfo> calc;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(typeGuidOfFixture(0x11), calc.put()), S_OK);
    const FuncDesc add = funcDesc(calc.get(), 0);
    ASSERT_TRUE(add);
    // This copy is shallow: its parameter pointers still lead into the description held by `add`,
    // which must outlive it.
    FUNCDESC broken = *add.get();
    std::string refusal;
    // The unchanged copy has to be accepted first; only then does the refusal below prove that the
    // offset is the cause.
    EXPECT_NE(CMember::FromFunction(calc.get(), broken, refusal), nullptr);
    broken.oVft = -8;
    EXPECT_EQ(CMember::FromFunction(calc.get(), broken, refusal), nullptr);
    EXPECT_NE(refusal.find("negative"), std::string::npos) << refusal;
}

}  // namespace
