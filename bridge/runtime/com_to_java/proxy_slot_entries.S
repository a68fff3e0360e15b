// The shared virtual table of native objects for Java objects, and its entries 3 to 999.
//
// Every entry is called by COM in the Windows x64 convention: the object in rcx, the
// first three arguments in rdx, r8, r9 (or xmm1 to xmm3 when they are floating point),
// the rest on the stack above the caller's 32-byte home area. An entry spills the four
// integer registers into that home area, so all arguments lie in consecutive 8-byte
// slots, and keeps xmm1 to xmm3 beside the cursor in its own frame:
//
//     frame+0   cursor    -> home slot of argument 1, advanced by the reader
//     frame+8   xmm1      low 64 bits of each, for floating-point arguments 1 to 3
//     frame+16  xmm2
//     frame+24  xmm3
//     frame+32  first     home slot of argument 1, so the reader knows the position
//
// then calls proxyVtblEntry(thunk, slot, &cursor) (also Windows x64 convention in both
// builds) and returns its HRESULT. Unwind information: CFI for ELF, SEH for PE.

#if defined(__ELF__)
#define ZQ_CALL_ENTRY call proxyVtblEntry@PLT
#define ZQ_FUNCTION_TYPE(name) .type name, @function
#define ZQ_FUNCTION_SIZE(name) .size name, .-name
#define ZQ_RODATA .section .data.rel.ro,"aw"
#else
#define ZQ_CALL_ENTRY call proxyVtblEntry
#define ZQ_FUNCTION_TYPE(name)
#define ZQ_FUNCTION_SIZE(name)
#define ZQ_RODATA .section .rdata,"dr"
#endif

// 32 bytes of home area for the callee, 40 bytes of cursor block; 72 keeps the stack
// 16-byte aligned at the call (the return address makes it 8 off on entry).
#define ZQ_FRAME 72
#define ZQ_BLOCK 32

        .altmacro

        .macro  zq_slot_entry k
        .p2align 4
        ZQ_FUNCTION_TYPE(proxySlotEntry\k)
proxySlotEntry\k:
#if defined(__ELF__)
        .cfi_startproc
#else
        .seh_proc proxySlotEntry\k
#endif
        mov     %rcx, 8(%rsp)
        mov     %rdx, 16(%rsp)
        mov     %r8, 24(%rsp)
        mov     %r9, 32(%rsp)
        sub     $ZQ_FRAME, %rsp
#if defined(__ELF__)
        .cfi_adjust_cfa_offset ZQ_FRAME
#else
        .seh_stackalloc ZQ_FRAME
        .seh_endprologue
#endif
        movq    %xmm1, ZQ_BLOCK+8(%rsp)
        movq    %xmm2, ZQ_BLOCK+16(%rsp)
        movq    %xmm3, ZQ_BLOCK+24(%rsp)
        lea     ZQ_FRAME+16(%rsp), %rax
        mov     %rax, ZQ_BLOCK(%rsp)
        mov     %rax, ZQ_BLOCK+32(%rsp)
        mov     $\k, %edx
        lea     ZQ_BLOCK(%rsp), %r8
        ZQ_CALL_ENTRY
        add     $ZQ_FRAME, %rsp
#if defined(__ELF__)
        .cfi_adjust_cfa_offset -ZQ_FRAME
#endif
        ret
#if defined(__ELF__)
        .cfi_endproc
#else
        .seh_endproc
#endif
        ZQ_FUNCTION_SIZE(proxySlotEntry\k)
        .endm

        .macro  zq_slot_pointer k
        .quad   proxySlotEntry\k
        .endm

        .text
        zq_slot = 3
        .rept   997
        zq_slot_entry %zq_slot
        zq_slot = zq_slot + 1
        .endr

        ZQ_RODATA
        .globl  proxyVtbl
#if defined(__ELF__)
        .hidden proxyVtbl
#endif
        .p2align 3
proxyVtbl:
        .quad   proxyQueryInterface
        .quad   proxyAddRef
        .quad   proxyRelease
        zq_slot = 3
        .rept   997
        zq_slot_pointer %zq_slot
        zq_slot = zq_slot + 1
        .endr
#if defined(__ELF__)
        .type   proxyVtbl, @object
        .size   proxyVtbl, .-proxyVtbl
        .section .note.GNU-stack,"",@progbits
#endif
