// Owners of the blocks an ITypeInfo lends out (type attributes, function and variable
// descriptions), each handed back to the type information it came from.
#pragma once

#include <oaidl.h>

#include <utility>

namespace typeinspector {

inline void giveBack(ITypeInfo* info, TYPEATTR* part) { info->ReleaseTypeAttr(part); }
inline void giveBack(ITypeInfo* info, FUNCDESC* part) { info->ReleaseFuncDesc(part); }
inline void giveBack(ITypeInfo* info, VARDESC* part) { info->ReleaseVarDesc(part); }

template <typename T>
class TypeInfoPart {
public:
    explicit TypeInfoPart(ITypeInfo* info) : info_(info) {}
    TypeInfoPart(const TypeInfoPart&) = delete;
    TypeInfoPart& operator=(const TypeInfoPart&) = delete;
    ~TypeInfoPart() {
        if (part_ != nullptr) giveBack(info_, part_);
    }
    T* operator->() const { return part_; }
    T** put() { return &part_; }
    explicit operator bool() const { return part_ != nullptr; }

private:
    ITypeInfo* info_;
    T* part_ = nullptr;
};

}  // namespace typeinspector
