/*
 * Coroutine switch for x86-64, System V ABI, ELF, GNU assembler.
 *
 *   int  stream_resume(StreamContext *context);          driver -> body
 *   void stream_yield(StreamContext *context, int code); body -> driver
 *   void stream_trampoline(StreamContext *context);      first frame of a body
 *   void stream_precommit_stack(StreamContext *context); commit the stack below
 *
 * The System V ABI preserves rbx, rbp and r12 to r15 across calls; each half of
 * a switch pushes exactly those six, records its stack pointer and resume
 * address in the context, and jumps to the other side's pair. The yield code
 * travels to stream_resume's continuation in eax.
 *
 * Saved block on the side that gave up control (its recorded sp points here):
 *
 *   sp+0   r15        sp+24  r12
 *   sp+8   r14        sp+32  rbx
 *   sp+16  r13        sp+40  rbp
 *   sp+48  return address into the caller of stream_resume / stream_yield
 *
 * A parked body, from its stack_top down (72 bytes, what stream_create moves):
 *
 *   stack_top-8    context pointer (the trampoline's slot)
 *   stack_top-16   padding, keeps the calls 16-byte aligned
 *   stack_top-24   return address into stream_trampoline
 *   stack_top-72   the six saved registers, as above   <- body_sp
 *
 * Context fields used (byte offsets, checked against offsetof in stream.h):
 *
 *   128 code   136 driver_pc   144 driver_sp   152 body_pc   160 body_sp
 *   168 stack_top   192 body
 *
 * Pitfalls:
 * - No x87, SSE or AVX state is saved: all xmm/ymm registers are
 *   caller-saved in this ABI, and neither side changes the x87 control word
 *   or MXCSR, so their values are the same on both sides of every switch.
 * - The body's region and the trampoline's gap lie below the driver's stack
 *   pointer while the driver runs. A signal handler that runs then takes its
 *   frame from that gap (64 KiB plus 16 KiB are kept free for it and for
 *   everything the driver calls). While the body runs, a handler runs on the
 *   body's 16 KiB region unless the program sets up sigaltstack.
 * - No shadow-stack (CET) property note is emitted: a switch returns on a
 *   different stack from the one it was called on.
 */
#include "runtime/stream_layout.h"

#if !defined(__x86_64__)
#error "switch_x86_64_sysv_elf_gas.S is for x86-64 only; add a switch file for this architecture"
#endif

#if STREAM_SWITCH_FRAME != 56 || STREAM_TRAMPOLINE_FRAME != 16 || STREAM_TRAMPOLINE_CONTEXT_SLOT != 8
#error "stream_layout.h does not describe the saved block of this switch"
#endif
#if STREAM_TRAMPOLINE_FRAME % 16 != 0
#error "the trampoline's calls need rsp 16-byte aligned in a moved block too"
#endif

/* Push the six preserved registers, describing each push to the unwinder
   (CFA = rsp + STREAM_SWITCH_FRAME after SAVE_PRESERVED). */
.macro SAVE_PRESERVED
        pushq   %rbp
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset rbp, 0
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset rbx, 0
        pushq   %r12
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset r12, 0
        pushq   %r13
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset r13, 0
        pushq   %r14
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset r14, 0
        pushq   %r15
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset r15, 0
.endm

/* The reverse of SAVE_PRESERVED, then return. */
.macro RESTORE_PRESERVED_AND_RETURN
        popq    %r15
        .cfi_adjust_cfa_offset -8
        popq    %r14
        .cfi_adjust_cfa_offset -8
        popq    %r13
        .cfi_adjust_cfa_offset -8
        popq    %r12
        .cfi_adjust_cfa_offset -8
        popq    %rbx
        .cfi_adjust_cfa_offset -8
        popq    %rbp
        .cfi_adjust_cfa_offset -8
        ret
.endm

        .text

/* int stream_resume(StreamContext *context) -- context in rdi */
        .globl  stream_resume
        .type   stream_resume, @function
        .p2align 4
stream_resume:
        .cfi_startproc
        SAVE_PRESERVED
        movq    %rsp, STREAM_CTX_DRIVER_SP(%rdi)
        leaq    .Lresumed(%rip), %rax
        movq    %rax, STREAM_CTX_DRIVER_PC(%rdi)
        cmpl    $0, STREAM_CTX_CODE(%rdi)
        je      .Lstart_body
        movq    STREAM_CTX_BODY_SP(%rdi), %rsp
        jmpq    *STREAM_CTX_BODY_PC(%rdi)
.Lresumed:                              /* entered from stream_yield, eax = code */
        .cfi_remember_state
        RESTORE_PRESERVED_AND_RETURN
        .cfi_restore_state
.Lstart_body:
        /* Entry left rsp 8 past a 16-byte boundary and six pushes kept it
           there; realign before the call. The trampoline never returns: its
           first yield comes back through .Lresumed, on driver_sp. */
        subq    $8, %rsp
        .cfi_adjust_cfa_offset 8
        callq   stream_trampoline
        ud2
        .cfi_endproc
        .size   stream_resume, .-stream_resume

/* void stream_yield(StreamContext *context, int code) -- rdi, esi */
        .globl  stream_yield
        .type   stream_yield, @function
        .p2align 4
stream_yield:
        .cfi_startproc
        SAVE_PRESERVED
        movq    %rsp, STREAM_CTX_BODY_SP(%rdi)
        leaq    .Lyield_resumed(%rip), %rax
        movq    %rax, STREAM_CTX_BODY_PC(%rdi)
        movl    %esi, STREAM_CTX_CODE(%rdi)
        movl    %esi, %eax
        movq    STREAM_CTX_DRIVER_SP(%rdi), %rsp
        jmpq    *STREAM_CTX_DRIVER_PC(%rdi)
.Lyield_resumed:                        /* entered from stream_resume */
        RESTORE_PRESERVED_AND_RETURN
        .cfi_endproc
        .size   stream_yield, .-stream_yield

/* void stream_trampoline(StreamContext *context) -- rdi
 *
 * Entered by the call in stream_resume with rsp 8 past a 16-byte boundary.
 * After the first yield, stream_create moves this frame; from then on the
 * trampoline uses nothing but rsp and the context slot at 8(%rsp): every
 * register restored by that first resume is stale.
 */
        .globl  stream_trampoline
        .type   stream_trampoline, @function
        .p2align 4
stream_trampoline:
        .cfi_startproc
        .cfi_undefined rip              /* outermost frame of the body: backtraces end here */
        subq    $8, %rsp                /* rsp = top of the gap, 16-byte aligned */
        movl    $(STREAM_GAP_SIZE_BYTES / STREAM_PAGE_SIZE), %ecx
1:      subq    $STREAM_PAGE_SIZE, %rsp /* step down a page, then touch it: */
        orq     $0, (%rsp)              /* pages are committed top down, none skipped */
        decl    %ecx
        jnz     1b
        movq    %rsp, STREAM_CTX_STACK_TOP(%rdi)  /* stack_top = low end of the gap */
        subq    $STREAM_TRAMPOLINE_FRAME, %rsp
        movq    %rdi, STREAM_TRAMPOLINE_CONTEXT_SLOT(%rsp)
        movl    $STREAM_CHANNEL_IN1, %esi
        callq   stream_yield            /* park before the body's first instruction */
        movq    STREAM_TRAMPOLINE_CONTEXT_SLOT(%rsp), %rdi
        callq   *STREAM_CTX_BODY(%rdi)  /* read body now: the driver sets it late */
        /* A body that returns is taken as finished. */
        movq    STREAM_TRAMPOLINE_CONTEXT_SLOT(%rsp), %rdi
        xorl    %esi, %esi
        callq   stream_yield
        ud2                             /* a finished context is never resumed */
        .cfi_endproc
        .size   stream_trampoline, .-stream_trampoline

/* void stream_precommit_stack(StreamContext *context)
 *
 * Walks the stack pointer down STREAM_PRECOMMIT_BYTES a page at a time,
 * touching each page as it goes (the kernel extends the main thread's stack
 * only for accesses near the stack pointer), then puts it back.
 */
        .globl  stream_precommit_stack
        .type   stream_precommit_stack, @function
        .p2align 4
stream_precommit_stack:
        .cfi_startproc
        movq    %rsp, %rax
        .cfi_def_cfa_register rax
        movl    $(STREAM_PRECOMMIT_BYTES / STREAM_PAGE_SIZE), %ecx
1:      subq    $STREAM_PAGE_SIZE, %rsp
        orq     $0, (%rsp)
        decl    %ecx
        jnz     1b
        movq    %rax, %rsp
        .cfi_def_cfa_register rsp
        ret
        .cfi_endproc
        .size   stream_precommit_stack, .-stream_precommit_stack

        .section .note.GNU-stack,"",@progbits
