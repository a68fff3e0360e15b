// Interface identifiers with their registered values.
#include <windows.h>

// EXTERN_C gives each constant external linkage; a plain const at namespace scope would be visible
// in this file only.
#define ZQ_DEFINE_IID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    EXTERN_C const GUID name = ZQ_GUID_VALUE(l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)
// For identifiers that differ only in their first field: 0x00020400 becomes
// {00020400-0000-0000-C000-000000000046}.
#define ZQ_DEFINE_OLEGUID(name, l) ZQ_DEFINE_IID(name, l, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46)

// Also the result that the parsers in guid_text.cpp give for a null text.
ZQ_DEFINE_IID(GUID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
ZQ_DEFINE_IID(IID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
ZQ_DEFINE_OLEGUID(IID_IUnknown, 0x00000000);
ZQ_DEFINE_OLEGUID(IID_IClassFactory, 0x00000001);
ZQ_DEFINE_OLEGUID(IID_IRecordInfo, 0x0000002F);
ZQ_DEFINE_OLEGUID(IID_IDispatch, 0x00020400);
ZQ_DEFINE_OLEGUID(IID_ITypeInfo, 0x00020401);
ZQ_DEFINE_OLEGUID(IID_ITypeLib, 0x00020402);
ZQ_DEFINE_OLEGUID(IID_IEnumVARIANT, 0x00020404);
ZQ_DEFINE_IID(IID_IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
ZQ_DEFINE_IID(IID_ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
ZQ_DEFINE_IID(IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19);
