#include "convert/record_layout.h"

#include <windows.h>

#include <algorithm>

#include "convert/vartype_table.h"

namespace nativeinvoke {
namespace {

// The TYPEKIND of an enumeration.
constexpr int kEnumKind = 0;
constexpr FieldPlace kPointer = {sizeof(void*), alignof(void*)};

size_t aligned(size_t offset, size_t alignment) { return (offset + alignment - 1) / alignment * alignment; }

}  // namespace

FieldPlace recordFieldPlace(int vt, bool isArray, int assocKind, FieldPlace nested) {
    if (isArray) return kPointer;  // a SAFEARRAY pointer
    if (vt == VT_RECORD) return nested;
    if (vt == VT_USERDEFINED) {
        // An enumeration is a 32-bit integer; interfaces are pointers, and so are the kinds
        // without a size of their own (stored NULL).
        return assocKind == kEnumKind ? FieldPlace{4, 4} : kPointer;
    }
    const VartypeRow* row = vartypeRow((vt & VT_ARRAY) != 0 ? VT_ARRAY : vt);
    if (row == nullptr) return {};
    return {row->recordSize, row->recordAlignment};
}

size_t RecordLayout::add(FieldPlace field) {
    size_t offset = aligned(end_, field.alignment);
    end_ = offset + field.size;
    alignment_ = std::max(alignment_, field.alignment);
    return offset;
}

FieldPlace RecordLayout::place() const { return {aligned(end_, alignment_), alignment_}; }

}  // namespace nativeinvoke
