// callVtblSlot(function, object, count, kinds, argumentPointers, scratch): calls a COM
// method through its function-table entry in the Windows x64 convention (in both builds;
// the routine itself is called that way too):
//   rcx = function, rdx = object, r8d = count, r9 = kinds, [rsp+40] = argumentPointers,
//   [rsp+48] = scratch (room for the copies of DECIMAL and VARIANT arguments).
// Argument i is described by kinds[i] and loaded from argumentPointers[i]:
//   0 end (no later argument is passed), 1 32-bit integer, 2 float, 3 64-bit integer or
//   pointer, 4 double, 5 a 16-byte value passed as the address of a copy, 6 the same for
//   24 bytes. Arguments 0 to 2 go to rdx/xmm1, r8/xmm2, r9/xmm3 (rcx holds the object), the
//   rest on the stack from the last down to the fourth, above the 32-byte home area, with
//   the stack 16-byte aligned at the call. Returns rax, or 1726 for a kind above 6 (no call).
// Unwind information: CFI for ELF, SEH for PE, with rbp as the frame pointer. In PE the
// frame has an exception handler (vtbl_slot.cpp): a software exception raised below it
// resumes at zqVtblCallResume with rax = DISP_E_EXCEPTION.

#if defined(__ELF__)
#define ZQ_FUNCTION_TYPE(name) .type name, @function
#define ZQ_FUNCTION_SIZE(name) .size name, .-name
#else
#define ZQ_FUNCTION_TYPE(name)
#define ZQ_FUNCTION_SIZE(name)
#endif

#define ZQ_NO_KIND 1726
#define ZQ_SAVED 64   // eight saved registers between the frame pointer and the return address

        .macro  zq_push reg
        push    \reg
#if defined(__ELF__)
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset \reg, 0
#else
        .seh_pushreg \reg
#endif
        .endm

        .macro  zq_pop reg
        pop     \reg
#if defined(__ELF__)
        .cfi_adjust_cfa_offset -8
        .cfi_restore \reg
#endif
        .endm

// Copies the 16 (kind 5) or 24 bytes at r10 to the scratch place rsi, leaves the place's
// address in r11 and moves rsi past it. Uses xmm0 and rax.
        .macro  zq_copy_to_scratch
        movdqu  (%r10), %xmm0
        movdqu  %xmm0, (%rsi)
        mov     %rsi, %r11
        add     $16, %rsi
        cmp     $5, %eax
        je      1f
        mov     16(%r10), %rax
        mov     %rax, (%rsi)
        add     $8, %rsi
1:
        .endm

// Register argument \index (0 to 2) into \r64/\r32 or \xmm, when it is passed.
        .macro  zq_register_argument index, r64, r32, xmm
        cmp     $\index, %r14d
        jle     9f
        mov     \index*4(%r15), %eax
        mov     \index*8(%rbx), %r10
        cmp     $1, %eax
        jne     2f
        mov     (%r10), \r32
        jmp     9f
2:      cmp     $2, %eax
        jne     3f
        movss   (%r10), \xmm
        jmp     9f
3:      cmp     $3, %eax
        jne     4f
        mov     (%r10), \r64
        jmp     9f
4:      cmp     $4, %eax
        jne     5f
        movsd   (%r10), \xmm
        jmp     9f
5:      zq_copy_to_scratch
        mov     %r11, \r64
9:
        .endm

        .text
        .globl  callVtblSlot
        .p2align 4
        ZQ_FUNCTION_TYPE(callVtblSlot)
callVtblSlot:
#if defined(__ELF__)
        .cfi_startproc
#else
        .seh_proc callVtblSlot
        .seh_handler zqVtblCallHandler, @except
#endif
        zq_push %rbp
        zq_push %rbx
        zq_push %rsi
        zq_push %rdi
        zq_push %r12
        zq_push %r13
        zq_push %r14
        zq_push %r15
        mov     %rsp, %rbp
#if defined(__ELF__)
        .cfi_def_cfa_register %rbp
#else
        .seh_setframe %rbp, 0
        .seh_endprologue
#endif
        mov     %rcx, %r12                      // function
        mov     %rdx, %r13                      // object
        mov     %r9, %r15                       // kinds
        mov     ZQ_SAVED+8+32(%rbp), %rbx       // argumentPointers
        mov     ZQ_SAVED+8+40(%rbp), %rsi       // scratch

        // r14d = the arguments passed: up to the first kind 0; any kind above 6 refuses.
        xor     %r14d, %r14d
1:      cmp     %r8d, %r14d
        jge     3f
        mov     (%r15,%r14,4), %eax
        test    %eax, %eax
        je      3f
        cmp     $6, %eax
        ja      .Lrefused
        inc     %r14d
        jmp     1b

        // Align so that after the pushes and the home area rsp is 0 modulo 16.
3:      and     $-16, %rsp
        mov     %r14d, %eax
        sub     $3, %eax
        jle     .Lregisters
        test    $1, %eax
        je      4f
        sub     $8, %rsp

        // Stack arguments, from the last down to the fourth.
4:      mov     %r14d, %edi
5:      dec     %edi
        cmp     $3, %edi
        jl      .Lregisters
        mov     (%r15,%rdi,4), %eax
        mov     (%rbx,%rdi,8), %r10
        cmp     $2, %eax
        jg      6f
        mov     (%r10), %ecx                    // kinds 1 and 2: 32 bits, zero-extended
        push    %rcx
        jmp     5b
6:      cmp     $4, %eax
        jg      7f
        push    (%r10)                          // kinds 3 and 4: 64 bits
        jmp     5b
7:      zq_copy_to_scratch
        push    %r11
        jmp     5b

.Lregisters:
        zq_register_argument 0, %rdx, %edx, %xmm1
        zq_register_argument 1, %r8, %r8d, %xmm2
        zq_register_argument 2, %r9, %r9d, %xmm3
        mov     %r13, %rcx
        sub     $32, %rsp
        call    *%r12
        jmp     .Ldone

.Lrefused:
        mov     $ZQ_NO_KIND, %eax
#if !defined(__ELF__)
        .globl  zqVtblCallResume
zqVtblCallResume:
#endif
.Ldone:
        lea     0(%rbp), %rsp
#if defined(__ELF__)
        .cfi_def_cfa_register %rsp
#endif
        zq_pop  %r15
        zq_pop  %r14
        zq_pop  %r13
        zq_pop  %r12
        zq_pop  %rdi
        zq_pop  %rsi
        zq_pop  %rbx
        zq_pop  %rbp
        ret
#if defined(__ELF__)
        .cfi_endproc
#else
        .seh_endproc
#endif
        ZQ_FUNCTION_SIZE(callVtblSlot)

#if defined(__ELF__)
        .section .note.GNU-stack,"",@progbits
#endif
