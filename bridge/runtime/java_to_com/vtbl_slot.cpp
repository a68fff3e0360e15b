// invokeVtblSlot: VARTYPEs to calling kinds through the VARTYPE table, and the call; in
// the Windows build also the exception handler of the hand-written call's frame.
#include "java_to_com/vtbl_slot.h"

#include <vector>

#include "convert/vartype_table.h"

namespace nativeinvoke {
namespace {

// Kinds and scratch of calls up to this many arguments live in the call itself.
constexpr int kInline = 16;

CallArgKind callKind(int vt) {
    if ((vt & VT_BYREF) != 0) return CallArgKind::int64;
    const VartypeRow* row = vartypeRow(vt);
    return row != nullptr ? row->call : CallArgKind::none;
}

#if defined(_WIN32)

// Set by the handler when it stopped a software exception; read once by the call.
thread_local bool softwareException = false;

// What the processor raises: left to the process, as a fault in the caller's own code.
constexpr DWORD kProcessorFaults[] = {
    EXCEPTION_ACCESS_VIOLATION,      EXCEPTION_IN_PAGE_ERROR,         EXCEPTION_DATATYPE_MISALIGNMENT,
    EXCEPTION_BREAKPOINT,            EXCEPTION_SINGLE_STEP,           EXCEPTION_ARRAY_BOUNDS_EXCEEDED,
    EXCEPTION_FLT_DENORMAL_OPERAND,  EXCEPTION_FLT_DIVIDE_BY_ZERO,    EXCEPTION_FLT_INEXACT_RESULT,
    EXCEPTION_FLT_INVALID_OPERATION, EXCEPTION_FLT_OVERFLOW,          EXCEPTION_FLT_STACK_CHECK,
    EXCEPTION_FLT_UNDERFLOW,         EXCEPTION_INT_DIVIDE_BY_ZERO,    EXCEPTION_INT_OVERFLOW,
    EXCEPTION_PRIV_INSTRUCTION,      EXCEPTION_ILLEGAL_INSTRUCTION,   EXCEPTION_STACK_OVERFLOW,
    EXCEPTION_GUARD_PAGE,            0xC00002B4 /* multiple faults */, 0xC00002B5 /* multiple traps */,
};

bool isProcessorFault(DWORD code) {
    for (DWORD fault : kProcessorFaults) {
        if (code == fault) return true;
    }
    return false;
}

// This compiler's C++ exceptions (thrown, unwinding, forced unwinding) travel as software
// exceptions too; the catch around the call takes them, so that they are destroyed.
bool isOwnCxxException(DWORD code) { return code == 0x20474343 || code == 0x21474343 || code == 0x22474343; }

bool takeSoftwareException() {
    bool was = softwareException;
    softwareException = false;
    return was;
}

#else

bool takeSoftwareException() { return false; }  // no software exceptions but C++ ones

#endif

// A C++ exception thrown by the method's own code ends here, and in the Windows build a
// software exception it raises (the frame's handler); a processor fault is not one.
HRESULT callCatching(void* function, IUnknown* object, int count, const int* kinds, void** argumentPointers,
                     void* scratch, bool* raised) {
    try {
        auto status = static_cast<HRESULT>(callVtblSlot(function, object, count, kinds, argumentPointers, scratch));
        if (!takeSoftwareException()) return status;
        if (raised != nullptr) *raised = true;
        return DISP_E_EXCEPTION;
    } catch (...) {
        if (raised != nullptr) *raised = true;
        return DISP_E_EXCEPTION;
    }
}

}  // namespace

#if defined(_WIN32)

extern "C" void zqVtblCallResume();

// The handler of callVtblSlot's frame, for the dispatch of an exception raised in the
// method: a software exception unwinds the method's frames and resumes the call at
// zqVtblCallResume, which returns DISP_E_EXCEPTION; anything else goes on to the outer frames.
extern "C" EXCEPTION_DISPOSITION zqVtblCallHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                   DISPATCHER_CONTEXT* dispatch) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0 ||
        isProcessorFault(record->ExceptionCode) || isOwnCxxException(record->ExceptionCode)) {
        return ExceptionContinueSearch;
    }
    softwareException = true;
    RtlUnwindEx(frame, reinterpret_cast<void*>(&zqVtblCallResume), record,
                reinterpret_cast<void*>(static_cast<ULONG_PTR>(static_cast<ULONG>(DISP_E_EXCEPTION))),
                dispatch->ContextRecord, dispatch->HistoryTable);
    return ExceptionContinueSearch;  // not reached: the unwind resumes the call
}

#endif

HRESULT invokeVtblSlot(void* function, IUnknown* object, int count, const int* vartypes, void** argumentPointers,
                       bool* raised) {
    if (raised != nullptr) *raised = false;
    int inlineKinds[kInline];
    std::vector<int> moreKinds;
    int* kinds = inlineKinds;
    if (count > kInline) {
        moreKinds.resize(static_cast<size_t>(count));
        kinds = moreKinds.data();
    }
    size_t scratchBytes = 0;
    for (int i = 0; i < count; ++i) {
        CallArgKind kind = callKind(vartypes[i]);
        if (kind == CallArgKind::none) return kCallRefused;
        if (kind == CallArgKind::decimalCopy) scratchBytes += sizeof(DECIMAL);
        if (kind == CallArgKind::variantCopy) scratchBytes += sizeof(VARIANT);
        kinds[i] = static_cast<int>(kind);
    }
    alignas(16) unsigned char inlineScratch[4 * sizeof(VARIANT)];
    std::vector<unsigned char> moreScratch;
    void* scratch = inlineScratch;
    if (scratchBytes > sizeof inlineScratch) {
        moreScratch.resize(scratchBytes);
        scratch = moreScratch.data();
    }
    return callCatching(function, object, count, kinds, argumentPointers, scratch, raised);
}

}  // namespace nativeinvoke
