// Where the fields of a record lie: as a C compiler lays out a structure of the same
// fields (and as a type library records it), so that a COM server compiled from the
// structure reads every field where the bridge wrote it.
#pragma once

#include <cstddef>

namespace nativeinvoke {

// A field's room: its size and alignment in bytes. Size 0: the field takes no room.
struct FieldPlace {
    size_t size = 0;
    size_t alignment = 1;
};

// The room of a record field of vt (VT_BYREF cleared), with the array flag of its Param
// and, for VT_USERDEFINED, the type kind it refers to; a nested record (VT_RECORD without
// the array flag) takes the room its own layout gives, passed as nested.
FieldPlace recordFieldPlace(int vt, bool isArray, int assocKind, FieldPlace nested = {});

// The fields of one record in order.
class RecordLayout {
public:
    // The offset of the next field: the end of the last one rounded up to its alignment.
    size_t add(FieldPlace field);
    // The end of the last field.
    size_t end() const { return end_; }
    // The room of the whole record as a field or an array element: the end rounded up to
    // the largest alignment of its fields.
    FieldPlace place() const;

private:
    size_t end_ = 0;
    size_t alignment_ = 1;
};

}  // namespace nativeinvoke
