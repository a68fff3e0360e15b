// A COM method written by hand in the Windows x64 convention:
//   HRESULT Combine(this, int a, int b, int c, int d, int e, double f, int* out)
// this in rcx, a in edx, b in r8d, c in r9d; d, e, f and out on the stack above the
// 32-byte shadow area. Stores a*1 + b*10 + c*100 + d*1000 + e*10000 + (int)f*100000.
        .text
        .globl  zq_ms_abi_combine
#if defined(__ELF__)
        .type   zq_ms_abi_combine, @function
#endif
zq_ms_abi_combine:
        mov     %edx, %eax
        imul    $10, %r8d, %r8d
        add     %r8d, %eax
        imul    $100, %r9d, %r9d
        add     %r9d, %eax
        mov     40(%rsp), %edx
        imul    $1000, %edx, %edx
        add     %edx, %eax
        mov     48(%rsp), %edx
        imul    $10000, %edx, %edx
        add     %edx, %eax
        movsd   56(%rsp), %xmm0
        cvttsd2si %xmm0, %edx
        imul    $100000, %edx, %edx
        add     %edx, %eax
        mov     64(%rsp), %rdx
        mov     %eax, (%rdx)
        xor     %eax, %eax
        ret
#if defined(__ELF__)
        .size   zq_ms_abi_combine, .-zq_ms_abi_combine
        .section .note.GNU-stack,"",@progbits
#endif
