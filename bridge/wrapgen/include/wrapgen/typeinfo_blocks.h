// Owners of the blocks a type info or type library lends out (TYPEATTR, FUNCDESC, VARDESC,
// TLIBATTR): each keeps a reference to its lender and hands the block back through it.
#pragma once

#include <windows.h>

#include <utility>

#include "zq/com_ptr.h"

namespace wrapgen {

// Holds one block borrowed from a COM lender and gives it back through the Free member function
// named in the template arguments. The inline helpers at the end fill an owner through borrow and
// return it by value, so the block travels by move and is freed once, by its last holder. They
// drop the HRESULT, so callers test the result as a bool before using it.
template <typename Lender, typename Block, void (STDMETHODCALLTYPE Lender::*Free)(Block*)>
class LentBlock {
public:
    LentBlock() = default;
    LentBlock(const LentBlock&) = delete;
    LentBlock& operator=(const LentBlock&) = delete;
    LentBlock(LentBlock&& other) noexcept
        : lender_(std::move(other.lender_)), block_(std::exchange(other.block_, nullptr)) {}
    LentBlock& operator=(LentBlock&& other) noexcept {
        // The block already held goes back to its own lender before the new pair overwrites both
        // fields; moving an object onto itself leaves it empty.
        reset();
        lender_ = std::move(other.lender_);
        block_ = std::exchange(other.block_, nullptr);
        return *this;
    }
    ~LentBlock() { reset(); }

    // Borrows with `get(lender, &block)`; empty when the call fails.
    template <typename Get>
    HRESULT borrow(Lender* lender, Get&& get) {
        // The old block is returned first, so a failed call leaves the owner empty.
        reset();
        Block* block = nullptr;
        const HRESULT hr = get(lender, &block);
        if (SUCCEEDED(hr) && block != nullptr) {
            lender_ = zq::ComPtr<Lender>::copy(lender);
            block_ = block;
        }
        // Success with a null block becomes E_FAIL, so a success code means there is a block to
        // read.
        return SUCCEEDED(hr) && block == nullptr ? E_FAIL : hr;
    }
    void reset() {
        // Free is called through lender_, so this must precede dropping the reference; block_ is
        // nulled first, which makes a repeated reset harmless.
        if (block_ != nullptr) (lender_.get()->*Free)(std::exchange(block_, nullptr));
        lender_.reset();
    }
    const Block* get() const { return block_; }
    // Unchecked: an empty owner yields null here.
    const Block* operator->() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }

private:
    zq::ComPtr<Lender> lender_;
    Block* block_ = nullptr;
};

using TypeAttr = LentBlock<ITypeInfo, TYPEATTR, &ITypeInfo::ReleaseTypeAttr>;
using FuncDesc = LentBlock<ITypeInfo, FUNCDESC, &ITypeInfo::ReleaseFuncDesc>;
using VarDesc = LentBlock<ITypeInfo, VARDESC, &ITypeInfo::ReleaseVarDesc>;
using LibAttr = LentBlock<ITypeLib, TLIBATTR, &ITypeLib::ReleaseTLibAttr>;

inline TypeAttr typeAttr(ITypeInfo* info) {
    TypeAttr a;
    if (info != nullptr) a.borrow(info, [](ITypeInfo* i, TYPEATTR** out) { return i->GetTypeAttr(out); });
    return a;
}
inline FuncDesc funcDesc(ITypeInfo* info, UINT index) {
    // Unlike typeAttr, info must not be null, as the lambda calls straight through it; an index
    // the type info rejects gives an empty result.
    FuncDesc d;
    d.borrow(info, [index](ITypeInfo* i, FUNCDESC** out) { return i->GetFuncDesc(index, out); });
    return d;
}
inline VarDesc varDesc(ITypeInfo* info, UINT index) {
    VarDesc d;
    d.borrow(info, [index](ITypeInfo* i, VARDESC** out) { return i->GetVarDesc(index, out); });
    return d;
}
inline LibAttr libAttr(ITypeLib* lib) {
    LibAttr a;
    // A null lib gives an empty owner, just as a failed GetLibAttr does.
    if (lib != nullptr) a.borrow(lib, [](ITypeLib* l, TLIBATTR** out) { return l->GetLibAttr(out); });
    return a;
}

}  // namespace wrapgen
