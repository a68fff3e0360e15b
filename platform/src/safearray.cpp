// SAFEARRAY descriptors and data.
// Layout rules kept from Windows: 16 hidden bytes precede every descriptor (the element
// VARTYPE in its last 4 bytes, or an IID, or the IRecordInfo pointer in its last 8);
// rgsabound holds the right-most dimension first; indices passed to the element
// functions name the left-most dimension first, and the left-most dimension varies
// fastest in memory.
#include <cstring>

#include <windows.h>

#include "vartype_rules.h"

namespace {

// Builds, fills, copies and frees arrays whose descriptor and hidden prefix share one allocation.
// Creation allocates a zeroed descriptor, records the element type in fFeatures and the hidden
// bytes, stores the bounds, then allocates zeroed data. Later calls read those feature bits to
// decide how a cell is copied or released, so type and hidden bytes must be set before cells are
// touched. Element access turns indices into a flat cell offset and hands the cell to copyCell or
// releaseCell. The lock count makes the destroy functions refuse, and teardown releases the cells
// before the descriptor because record cells need the stored IRecordInfo.
constexpr size_t hiddenSize = 16;
constexpr USHORT FADF_CREATEVECTOR = 0x2000;  // data lives in the descriptor's block
// The bits setFeaturesFor replaces. Storage bits such as FADF_CREATEVECTOR are left out, so
// setting the type does not forget where the data lives.
constexpr USHORT typeFeatures = FADF_RECORD | FADF_HAVEIID | FADF_HAVEVARTYPE | FADF_BSTR | FADF_UNKNOWN |
                                FADF_DISPATCH | FADF_VARIANT;

// Start of the allocated block, and so the pointer that must go to CoTaskMemFree; psa itself
// points 16 bytes into it.
BYTE* hiddenOf(SAFEARRAY* psa) { return reinterpret_cast<BYTE*>(psa) - hiddenSize; }
// The three stored accessors overlap in the same hidden bytes, so only the one matching the
// FADF_HAVEVARTYPE, FADF_HAVEIID or FADF_RECORD bit holds a meaningful value.
DWORD* storedVartype(SAFEARRAY* psa) { return reinterpret_cast<DWORD*>(psa) - 1; }
GUID* storedIid(SAFEARRAY* psa) { return reinterpret_cast<GUID*>(psa) - 1; }
IRecordInfo** storedRecordInfo(SAFEARRAY* psa) { return reinterpret_cast<IRecordInfo**>(psa) - 1; }

// SAFEARRAY already contains one bound, hence dims - 1 extra ones; dims must be at least 1.
size_t descriptorSize(UINT dims) { return sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND); }

ULONG cellCount(const SAFEARRAY* psa) {
    ULONG count = 1;
    // One dimension with no elements makes the whole count 0.
    for (USHORT i = 0; i < psa->cDims; ++i) count *= psa->rgsabound[i].cElements;
    return count;
}

// Offset in cells of the element at indices (left-most dimension first), or -1.
LONG cellOffset(const SAFEARRAY* psa, const LONG* indices) {
    // Example: left-most bound 1..2, next bound 0..2, indices {2, 1}. The first step gives
    // relative 1, cell 1, multiplier 2; the second gives relative 1, cell 1 + 1 * 2 = 3.
    ULONG cell = 0, multiplier = 1;
    for (USHORT d = 0; d < psa->cDims; ++d) {
        // Walks rgsabound from its end, because the indices start at the left-most dimension and
        // the bounds are stored the other way round.
        const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - d];
        LONG relative = indices[d] - bound.lLbound;
        // A dimension with zero elements rejects every index here.
        if (relative < 0 || static_cast<ULONG>(relative) >= bound.cElements) return -1;
        cell += static_cast<ULONG>(relative) * multiplier;
        multiplier *= bound.cElements;
    }
    return static_cast<LONG>(cell);
}

// Sets the type bits and fills the matching hidden slot together, so the two agree. Interface
// types get an IID and no stored VARTYPE, since both would occupy the same bytes.
void setFeaturesFor(SAFEARRAY* psa, VARTYPE vt) {
    psa->fFeatures &= ~typeFeatures;
    switch (vt) {
    case VT_BSTR:
        psa->fFeatures |= FADF_BSTR | FADF_HAVEVARTYPE;
        *storedVartype(psa) = vt;
        break;
    case VT_VARIANT:
        psa->fFeatures |= FADF_VARIANT | FADF_HAVEVARTYPE;
        *storedVartype(psa) = vt;
        break;
    case VT_UNKNOWN:
        psa->fFeatures |= FADF_UNKNOWN | FADF_HAVEIID;
        *storedIid(psa) = IID_IUnknown;
        break;
    case VT_DISPATCH:
        psa->fFeatures |= FADF_DISPATCH | FADF_HAVEIID;
        *storedIid(psa) = IID_IDispatch;
        break;
    // The slot must be null before SafeArraySetRecordInfo runs, because that function releases
    // whatever pointer it finds there.
    case VT_RECORD:
        psa->fFeatures |= FADF_RECORD;
        *storedRecordInfo(psa) = nullptr;
        break;
    default:
        psa->fFeatures |= FADF_HAVEVARTYPE;
        *storedVartype(psa) = vt;
        break;
    }
}

void releaseCell(SAFEARRAY* psa, void* cell);

// The element types whose cells own something.
constexpr USHORT kOwningCells = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;

// Releases what the cells own (cells of plain values own nothing); with zero the cells
// are left zeroed, for data that stays.
void clearCells(SAFEARRAY* psa, bool zero) {
    // A descriptor without data is valid, so there is nothing to release.
    if (psa->pvData == nullptr) return;
    ULONG count = cellCount(psa);
    auto* cells = static_cast<BYTE*>(psa->pvData);
    if (psa->fFeatures & kOwningCells) {
        // Widening i before multiplying keeps the byte offset from wrapping at 32 bits.
        for (ULONG i = 0; i < count; ++i) releaseCell(psa, cells + static_cast<size_t>(i) * psa->cbElements);
    }
    if (zero) std::memset(psa->pvData, 0, static_cast<size_t>(count) * psa->cbElements);
}

// Copies one cell of psa's element type from source to dest, dest being empty.
HRESULT copyCell(SAFEARRAY* psa, const void* source, void* dest) {
    if (psa->fFeatures & FADF_BSTR) {
        BSTR text = *static_cast<const BSTR*>(source);
        BSTR copy = nullptr;
        // A null BSTR stays null and does not become an allocated empty string.
        if (text != nullptr) {
            // Copying by byte length keeps embedded nulls and odd-length binary content.
            copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
            if (copy == nullptr) return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(dest) = copy;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* unk = *static_cast<IUnknown* const*>(source);
        if (unk != nullptr) unk->AddRef();
        *static_cast<IUnknown**>(dest) = unk;
    } else if (psa->fFeatures & FADF_VARIANT) {
        // VariantCopy clears its destination first, so dest must be a valid empty VARIANT whatever
        // bytes were there.
        VariantInit(static_cast<VARIANT*>(dest));
        return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(source));
    } else if (psa->fFeatures & FADF_RECORD) {
        IRecordInfo* info = *storedRecordInfo(psa);
        if (info == nullptr) return E_INVALIDARG;
        return info->RecordCopy(const_cast<void*>(source), dest);
    } else {
        std::memcpy(dest, source, psa->cbElements);
    }
    return S_OK;
}

// Drops what one cell owns and may leave a stale pointer in it. A caller that keeps the cell must
// zero it afterwards, as clearCells and SafeArrayPutElement do.
void releaseCell(SAFEARRAY* psa, void* cell) {
    if (psa->fFeatures & FADF_BSTR) {
        SysFreeString(*static_cast<BSTR*>(cell));
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        if (auto* unk = *static_cast<IUnknown**>(cell)) unk->Release();
    } else if (psa->fFeatures & FADF_VARIANT) {
        VariantClear(static_cast<VARIANT*>(cell));
    } else if (psa->fFeatures & FADF_RECORD) {
        if (IRecordInfo* info = *storedRecordInfo(psa)) info->RecordClear(cell);
    }
}

// Shared path of both create functions. For VT_RECORD, extra is the IRecordInfo; for interface
// types it is an optional IID replacing the default; for other types it is ignored. Each failure
// frees what was built and returns null.
SAFEARRAY* createArray(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds, PVOID extra) {
    if (dims == 0 || bounds == nullptr) return nullptr;
    SAFEARRAY* psa = nullptr;
    if (FAILED(SafeArrayAllocDescriptorEx(vt, dims, &psa))) return nullptr;
    if (vt == VT_RECORD) {
        auto* info = static_cast<IRecordInfo*>(extra);
        ULONG size = 0;
        // The element size of a record is known only to its IRecordInfo, and a size of 0 would
        // make SafeArrayAllocData fail.
        if (info == nullptr || FAILED(info->GetSize(&size)) || size == 0) {
            SafeArrayDestroyDescriptor(psa);
            return nullptr;
        }
        psa->cbElements = size;
        // The array takes its own reference, which SafeArrayDestroyDescriptor releases; the caller
        // keeps its own.
        SafeArraySetRecordInfo(psa, info);
    } else if (extra != nullptr && (psa->fFeatures & FADF_HAVEIID)) {
        SafeArraySetIID(psa, *static_cast<const GUID*>(extra));
    }
    // Reverses the caller's order: with two dimensions, bounds[0] lands in rgsabound[1].
    for (UINT i = 0; i < dims; ++i) psa->rgsabound[dims - 1 - i] = bounds[i];
    if (FAILED(SafeArrayAllocData(psa))) {
        SafeArrayDestroyDescriptor(psa);
        return nullptr;
    }
    return psa;
}

}  // namespace

EXTERN_C HRESULT WINAPI SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // cDims is 16 bits wide, so a larger number of dimensions would be truncated.
    if (dims == 0 || dims > 65535) return E_INVALIDARG;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(hiddenSize + descriptorSize(dims)));
    if (block == nullptr) return E_OUTOFMEMORY;
    // Zeroing gives no locks, no data, no features and an empty hidden slot, which the other
    // functions take as the starting state.
    std::memset(block, 0, hiddenSize + descriptorSize(dims));
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + hiddenSize);
    psa->cDims = static_cast<USHORT>(dims);
    *out = psa;
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayAllocDescriptorEx(VARTYPE vt, UINT dims, SAFEARRAY** out) {
    // A record's size is not known from its VARTYPE, so cbElements stays 0 until createArray fills
    // it in. Any other type of size 0 is refused.
    ULONG size = vt == VT_RECORD ? 0 : zqplat::safeArrayElementSize(vt);
    if (vt != VT_RECORD && size == 0) return E_INVALIDARG;
    HRESULT hr = SafeArrayAllocDescriptor(dims, out);
    if (FAILED(hr)) return hr;
    (*out)->cbElements = size;
    setFeaturesFor(*out, vt);
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayAllocData(SAFEARRAY* psa) {
    if (psa == nullptr || psa->cbElements == 0) return E_INVALIDARG;
    size_t bytes = static_cast<size_t>(cellCount(psa)) * psa->cbElements;
    // An array without elements still gets one byte, so pvData is not null and the array counts as
    // having data.
    void* data = CoTaskMemAlloc(bytes ? bytes : 1);
    if (data == nullptr) return E_OUTOFMEMORY;
    // Zeroed cells are valid empty ones: null strings, null interface pointers and VT_EMPTY
    // variants can be released or copied into at once.
    std::memset(data, 0, bytes);
    psa->pvData = data;
    return S_OK;
}

EXTERN_C SAFEARRAY* WINAPI SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    if (vt == VT_RECORD) return nullptr;  // needs its IRecordInfo: SafeArrayCreateEx
    return createArray(vt, dims, bounds, nullptr);
}

EXTERN_C SAFEARRAY* WINAPI SafeArrayCreateEx(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds, PVOID extra) {
    return createArray(vt, dims, bounds, extra);
}

EXTERN_C SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    ULONG size = zqplat::safeArrayElementSize(vt);
    if (size == 0) return nullptr;
    // One block: hidden bytes, descriptor, then the data aligned to 16.
    size_t dataOffset = (hiddenSize + sizeof(SAFEARRAY) + 15) & ~size_t{15};
    // On a 64-bit build SAFEARRAY takes 32 bytes, so dataOffset is (16 + 32 + 15) rounded down to
    // a multiple of 16, which is 48.
    size_t bytes = static_cast<size_t>(size) * elements;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(dataOffset + bytes));
    if (block == nullptr) return nullptr;
    std::memset(block, 0, dataOffset + bytes);
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + hiddenSize);
    psa->cDims = 1;
    psa->cbElements = size;
    // Assigned before setFeaturesFor, which preserves this bit. Without it SafeArrayDestroyData
    // would pass a pointer from the middle of the block to CoTaskMemFree.
    psa->fFeatures = FADF_CREATEVECTOR;
    setFeaturesFor(psa, vt);
    psa->rgsabound[0] = {elements, lowerBound};
    psa->pvData = block + dataOffset;
    return psa;
}

// Frees the block but does not release cells or separate data, so SafeArrayDestroyData must come
// first when there are any. For a vector this call also frees the data.
EXTERN_C HRESULT WINAPI SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
    if (psa == nullptr) return S_OK;
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    if (psa->fFeatures & FADF_RECORD) {
        if (IRecordInfo* info = *storedRecordInfo(psa)) info->Release();
    }
    CoTaskMemFree(hiddenOf(psa));
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayDestroyData(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    // Static, embedded and vector data are not the descriptor's to free: they stay, zeroed.
    const bool stays = (psa->fFeatures & (FADF_STATIC | FADF_EMBEDDED | FADF_CREATEVECTOR)) != 0;
    // Must run before the memory is freed, and while the hidden IRecordInfo is still held.
    clearCells(psa, stays);
    if (!stays) {
        CoTaskMemFree(psa->pvData);
        psa->pvData = nullptr;
    }
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa) {
    if (psa == nullptr) return S_OK;
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    HRESULT hr = SafeArrayDestroyData(psa);
    if (FAILED(hr)) return hr;
    // Last, because clearing record cells reads the IRecordInfo that this call releases.
    return SafeArrayDestroyDescriptor(psa);
}

EXTERN_C UINT WINAPI SafeArrayGetDim(SAFEARRAY* psa) { return psa != nullptr ? psa->cDims : 0; }
EXTERN_C UINT WINAPI SafeArrayGetElemsize(SAFEARRAY* psa) { return psa != nullptr ? psa->cbElements : 0; }

EXTERN_C HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
    if (psa == nullptr || bound == nullptr) return E_INVALIDARG;
    // Dimensions are numbered from 1 at the left-most, so dim 1 reads rgsabound[cDims - 1].
    if (dim == 0 || dim > psa->cDims) return DISP_E_BADINDEX;
    *bound = psa->rgsabound[psa->cDims - dim].lLbound;
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
    if (psa == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim == 0 || dim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - dim];
    *bound = b.lLbound + static_cast<LONG>(b.cElements) - 1;
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
    if (psa == nullptr || vt == nullptr) return E_INVALIDARG;
    // Record and stored VARTYPE are tested first; interface arrays carry only an IID, so their
    // type comes from the FADF_DISPATCH or FADF_UNKNOWN bit.
    if (psa->fFeatures & FADF_RECORD) {
        *vt = VT_RECORD;
    } else if (psa->fFeatures & FADF_HAVEVARTYPE) {
        *vt = static_cast<VARTYPE>(*storedVartype(psa));
    } else if (psa->fFeatures & FADF_DISPATCH) {
        *vt = VT_DISPATCH;
    } else if (psa->fFeatures & FADF_UNKNOWN) {
        *vt = VT_UNKNOWN;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

// Locks nest: each successful call needs its own SafeArrayUnlock before the array can be
// destroyed. The count guards against destruction only and gives no exclusion between threads.
EXTERN_C HRESULT WINAPI SafeArrayLock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    if (psa->cLocks >= 65535) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayUnlock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** data) {
    if (psa == nullptr || data == nullptr) return E_INVALIDARG;
    // When the lock fails the caller gets null data and holds no lock, so it must not call
    // SafeArrayUnaccessData.
    HRESULT hr = SafeArrayLock(psa);
    *data = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

EXTERN_C HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Returns the address inside the array, not a copy, and takes no lock; the pointer lasts only as
// long as the data.
EXTERN_C HRESULT WINAPI SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** element) {
    if (psa == nullptr || indices == nullptr || element == nullptr) return E_INVALIDARG;
    LONG cell = cellOffset(psa, indices);
    if (cell < 0) return DISP_E_BADINDEX;
    *element = static_cast<BYTE*>(psa->pvData) + static_cast<size_t>(cell) * psa->cbElements;
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value) {
    if (psa == nullptr || indices == nullptr || value == nullptr) return E_INVALIDARG;
    void* cell = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &cell);
    if (FAILED(hr)) return hr;
    SafeArrayLock(psa);
    // The caller owns the result and must free the string, release the interface or clear the
    // variant. The previous content of value is overwritten, not released.
    hr = copyCell(psa, cell, value);
    SafeArrayUnlock(psa);
    return hr;
}

// BSTR, IUnknown and IDispatch elements are passed as the pointer itself, others by address.
EXTERN_C HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value) {
    if (psa == nullptr || indices == nullptr) return E_INVALIDARG;
    void* cell = nullptr;
    HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &cell);
    if (FAILED(hr)) return hr;
    bool pointerElement = psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
    // Null is a legal string or interface and empties the cell; other types need an address to
    // read from.
    if (value == nullptr && !pointerElement) return E_INVALIDARG;
    SafeArrayLock(psa);
    releaseCell(psa, cell);
    // copyCell expects an empty destination, and if the copy fails the cell is left empty instead
    // of holding a released pointer.
    std::memset(cell, 0, psa->cbElements);
    // For pointer elements value is itself the cell's content, so its own address plays the part
    // of the source cell.
    hr = pointerElement ? copyCell(psa, &value, cell) : copyCell(psa, value, cell);
    SafeArrayUnlock(psa);
    return hr;
}

EXTERN_C HRESULT WINAPI SafeArrayCopyData(SAFEARRAY* source, SAFEARRAY* dest) {
    if (source == nullptr || dest == nullptr || source->cDims != dest->cDims ||
        source->cbElements != dest->cbElements) {
        return E_INVALIDARG;
    }
    for (USHORT i = 0; i < source->cDims; ++i) {
        // Only the element counts must match; lower bounds may differ, since cells are copied by
        // flat position.
        if (source->rgsabound[i].cElements != dest->rgsabound[i].cElements) return E_INVALIDARG;
    }
    // Runs after the shape checks, so a mismatch leaves dest untouched. It releases by dest's
    // features, while the copying below follows those of source.
    clearCells(dest, true);
    ULONG count = cellCount(source);
    auto* from = static_cast<BYTE*>(source->pvData);
    auto* to = static_cast<BYTE*>(dest->pvData);
    for (ULONG i = 0; i < count; ++i) {
        HRESULT hr = copyCell(source, from + i * source->cbElements, to + i * dest->cbElements);
        // Cells copied so far stay in dest and the rest remain zeroed, so dest can still be
        // destroyed normally.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // Copying a null array succeeds and yields null.
    if (psa == nullptr) return S_OK;
    SAFEARRAY* copy = nullptr;
    // The new descriptor starts with no locks, whatever the lock count of psa.
    HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
    if (FAILED(hr)) return hr;
    // The copy owns fresh data: it keeps the type features, not static/embedded/vector ones.
    copy->fFeatures = psa->fFeatures & ~(FADF_STATIC | FADF_EMBEDDED | FADF_AUTO | FADF_CREATEVECTOR);
    copy->cbElements = psa->cbElements;
    // Carries over the VARTYPE, IID or IRecordInfo pointer as raw bytes, whichever the copied
    // features say is there.
    std::memcpy(hiddenOf(copy), hiddenOf(psa), hiddenSize);
    // The raw copy duplicated the pointer without a reference; without this AddRef, destroying
    // both arrays would release it once too often.
    if ((copy->fFeatures & FADF_RECORD) && *storedRecordInfo(copy) != nullptr) (*storedRecordInfo(copy))->AddRef();
    // Both sides use the stored order, so no reversal is needed here, unlike in createArray.
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    if (psa->pvData != nullptr) {
        hr = SafeArrayAllocData(copy);
        if (SUCCEEDED(hr)) hr = SafeArrayCopyData(psa, copy);
        if (FAILED(hr)) {
            // Frees the cells already copied, the data, the descriptor and the added IRecordInfo
            // reference.
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *out = copy;
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArraySetIID(SAFEARRAY* psa, REFGUID iid) {
    if (psa == nullptr || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
    *storedIid(psa) = iid;
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayGetIID(SAFEARRAY* psa, GUID* iid) {
    if (psa == nullptr || iid == nullptr || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
    *iid = *storedIid(psa);
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArraySetRecordInfo(SAFEARRAY* psa, IRecordInfo* info) {
    if (psa == nullptr || !(psa->fFeatures & FADF_RECORD)) return E_INVALIDARG;
    // Adding before releasing keeps the object alive when info is the pointer already stored. Null
    // is accepted and just drops the old one; cbElements is not changed.
    if (info != nullptr) info->AddRef();
    if (IRecordInfo* old = *storedRecordInfo(psa)) old->Release();
    *storedRecordInfo(psa) = info;
    return S_OK;
}

EXTERN_C HRESULT WINAPI SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** info) {
    if (psa == nullptr || info == nullptr || !(psa->fFeatures & FADF_RECORD)) return E_INVALIDARG;
    *info = *storedRecordInfo(psa);
    // The caller receives its own reference and must release it. A record array with none set
    // returns S_OK and null.
    if (*info != nullptr) (*info)->AddRef();
    return S_OK;
}
