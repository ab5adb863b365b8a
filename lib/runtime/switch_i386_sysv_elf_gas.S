/*
 * Coroutine switch for i386 (IA-32), System V ABI with the Linux stack
 * alignment, ELF, GNU assembler.
 *
 *   int  stream_resume(StreamContext *context);          driver -> body
 *   void stream_yield(StreamContext *context, int code); body -> driver
 *   void stream_trampoline(StreamContext *context);      first frame of a body
 *   void stream_precommit_stack(StreamContext *context); commit the stack below
 *
 * Arguments come on the stack, above the return address. The ABI preserves
 * ebx, esi, edi and ebp across calls (and esp); each half of a switch pushes
 * exactly those four, records its stack pointer and resume address in the
 * context, and jumps to the other side's pair. The yield code travels to
 * stream_resume's continuation in eax.
 *
 * Saved block on the side that gave up control (its recorded sp points
 * here; STREAM_SWITCH_FRAME = 20 bytes):
 *
 *   sp+0   edi        sp+8   ebx
 *   sp+4   esi        sp+12  ebp
 *   sp+16  return address into the caller of stream_resume / stream_yield
 *   sp+20  the caller's arguments: context, code
 *
 * A parked body, from its stack_top down (STREAM_PARKED_BLOCK_SIZE = 36
 * bytes, what stream_create moves):
 *
 *   stack_top-4    context pointer (the trampoline's slot)
 *   stack_top-8    padding
 *   stack_top-12   argument word: the code of the trampoline's yield
 *   stack_top-16   argument word: the context
 *   stack_top-20   return address into stream_trampoline
 *   stack_top-36   the four saved registers, as above   <- body_sp
 *
 * Context fields used (byte offsets, checked against offsetof in stream.h):
 *
 *   80 code   88 driver_pc   92 driver_sp   96 body_pc   100 body_sp
 *   104 stack_top   120 body
 *
 * Pitfalls:
 * - GCC on Linux assumes esp is 16-byte aligned at every call (it keeps
 *   SSE values in aligned stack slots without realigning the frame), though
 *   the original i386 ABI asks for 4 bytes only. So every call here is made
 *   with esp a multiple of 16: at entry esp is 12 past a boundary (the
 *   return address), the four pushes keep it there, and each call site
 *   adjusts by the bytes it needs.
 * - Arguments are read relative to esp after the pushes: the context of
 *   stream_resume and stream_yield lies at 20(%esp), the code at 24(%esp).
 *   A callee owns its argument words and may overwrite them, so the
 *   trampoline keeps the context pointer in a slot of its own and writes
 *   the argument words again before every call.
 * - There is no pc-relative lea on i386: the resume addresses come from a
 *   call to the next instruction and a pop, so the file needs no GOT and no
 *   text relocation in a position-independent executable. The call and the
 *   pop are described to the unwinder.
 * - No x87, SSE or AVX state is saved: every x87 and xmm register is
 *   caller-saved here, the x87 register stack is empty at calls, and
 *   neither side changes the x87 control word or MXCSR.
 * - The body's region and the trampoline's gap lie below the driver's stack
 *   pointer while the driver runs. A signal handler that runs then takes its
 *   frame from that gap (64 KiB plus 16 KiB are kept free for it and for
 *   everything the driver calls). While the body runs, a handler runs on the
 *   body's 16 KiB region unless the program sets up sigaltstack.
 * - After the parked block is moved, the ebp it restores points into the
 *   old gap; the trampoline clears ebp before calling the body so that a
 *   frame-pointer walk ends there, as the unwind tables do.
 * - No shadow-stack (CET) property note is emitted: a switch returns on a
 *   different stack from the one it was called on.
 */
#include "runtime/stream_layout.h"

#if !defined(__i386__)
#error "switch_i386_sysv_elf_gas.S is for i386 only; add a switch file for this architecture"
#endif

#if STREAM_SWITCH_FRAME != 20 || STREAM_TRAMPOLINE_FRAME != 16 || STREAM_TRAMPOLINE_CONTEXT_SLOT != 12
#error "stream_layout.h does not describe the saved block of this switch"
#endif
#if STREAM_CTX_CODE != 80 || STREAM_CTX_DRIVER_PC != 88 || STREAM_CTX_BODY != 120
#error "stream_layout.h does not give the 32-bit offsets drawn above"
#endif
#if STREAM_TRAMPOLINE_FRAME % 16 != 0
#error "the trampoline's calls need esp 16-byte aligned in a moved block too"
#endif

/* Push the four preserved registers, describing each push to the unwinder
   (CFA = esp + STREAM_SWITCH_FRAME after SAVE_PRESERVED). */
.macro SAVE_PRESERVED
        pushl   %ebp
        .cfi_adjust_cfa_offset 4
        .cfi_rel_offset ebp, 0
        pushl   %ebx
        .cfi_adjust_cfa_offset 4
        .cfi_rel_offset ebx, 0
        pushl   %esi
        .cfi_adjust_cfa_offset 4
        .cfi_rel_offset esi, 0
        pushl   %edi
        .cfi_adjust_cfa_offset 4
        .cfi_rel_offset edi, 0
.endm

/* The reverse of SAVE_PRESERVED, then return. */
.macro RESTORE_PRESERVED_AND_RETURN
        popl    %edi
        .cfi_adjust_cfa_offset -4
        popl    %esi
        .cfi_adjust_cfa_offset -4
        popl    %ebx
        .cfi_adjust_cfa_offset -4
        popl    %ebp
        .cfi_adjust_cfa_offset -4
        ret
.endm

/* reg := the address of label, pc-relative. */
.macro LOAD_ADDRESS label, reg
        call    1f
        .cfi_adjust_cfa_offset 4
1:      popl    \reg
        .cfi_adjust_cfa_offset -4
        leal    (\label - 1b)(\reg), \reg
.endm

        .text

/* int stream_resume(StreamContext *context) -- context at 4(%esp) */
        .globl  stream_resume
        .type   stream_resume, @function
        .p2align 4
stream_resume:
        .cfi_startproc
        SAVE_PRESERVED
        movl    20(%esp), %edx          /* the context */
        movl    %esp, STREAM_CTX_DRIVER_SP(%edx)
        LOAD_ADDRESS .Lresumed, %eax
        movl    %eax, STREAM_CTX_DRIVER_PC(%edx)
        cmpl    $0, STREAM_CTX_CODE(%edx)
        je      .Lstart_body
        movl    STREAM_CTX_BODY_SP(%edx), %esp
        jmpl    *STREAM_CTX_BODY_PC(%edx)
.Lresumed:                              /* entered from stream_yield, eax = code */
        .cfi_remember_state
        RESTORE_PRESERVED_AND_RETURN
        .cfi_restore_state
.Lstart_body:
        /* esp is 12 past a 16-byte boundary: 8 bytes and the argument word
           make the call aligned. The trampoline never returns: its first
           yield comes back through .Lresumed, on driver_sp. */
        subl    $8, %esp
        .cfi_adjust_cfa_offset 8
        pushl   %edx
        .cfi_adjust_cfa_offset 4
        call    stream_trampoline
        ud2
        .cfi_endproc
        .size   stream_resume, .-stream_resume

/* void stream_yield(StreamContext *context, int code) -- 4(%esp), 8(%esp) */
        .globl  stream_yield
        .type   stream_yield, @function
        .p2align 4
stream_yield:
        .cfi_startproc
        SAVE_PRESERVED
        movl    20(%esp), %edx          /* the context */
        movl    %esp, STREAM_CTX_BODY_SP(%edx)
        LOAD_ADDRESS .Lyield_resumed, %eax
        movl    %eax, STREAM_CTX_BODY_PC(%edx)
        movl    24(%esp), %eax          /* the code, which is also the result of stream_resume */
        movl    %eax, STREAM_CTX_CODE(%edx)
        movl    STREAM_CTX_DRIVER_SP(%edx), %esp
        jmpl    *STREAM_CTX_DRIVER_PC(%edx)
.Lyield_resumed:                        /* entered from stream_resume */
        RESTORE_PRESERVED_AND_RETURN
        .cfi_endproc
        .size   stream_yield, .-stream_yield

/* void stream_trampoline(StreamContext *context) -- 4(%esp)
 *
 * Entered by the call in stream_resume with esp 12 past a 16-byte boundary.
 * After the first yield, stream_create moves this frame; from then on the
 * trampoline uses nothing but esp and the context slot at 12(%esp): every
 * register restored by that first resume is stale.
 */
        .globl  stream_trampoline
        .type   stream_trampoline, @function
        .p2align 4
stream_trampoline:
        .cfi_startproc
        .cfi_undefined eip              /* outermost frame of the body: backtraces end here */
        movl    4(%esp), %edx           /* the context */
        subl    $12, %esp               /* esp = top of the gap, 16-byte aligned */
        movl    $(STREAM_GAP_SIZE_BYTES / STREAM_PAGE_SIZE), %ecx
1:      subl    $STREAM_PAGE_SIZE, %esp /* step down a page, then touch it: */
        orl     $0, (%esp)              /* pages are committed top down, none skipped */
        decl    %ecx
        jnz     1b
        movl    %esp, STREAM_CTX_STACK_TOP(%edx)  /* stack_top = low end of the gap */
        subl    $STREAM_TRAMPOLINE_FRAME, %esp
        movl    %edx, STREAM_TRAMPOLINE_CONTEXT_SLOT(%esp)
        movl    %edx, 0(%esp)
        movl    $STREAM_CHANNEL_IN1, 4(%esp)
        call    stream_yield            /* park before the body's first instruction */
        xorl    %ebp, %ebp              /* the restored frame pointer is stale */
        movl    STREAM_TRAMPOLINE_CONTEXT_SLOT(%esp), %edx
        movl    %edx, 0(%esp)
        call    *STREAM_CTX_BODY(%edx)  /* read body now: the driver sets it late */
        /* A body that returns is taken as finished. */
        movl    STREAM_TRAMPOLINE_CONTEXT_SLOT(%esp), %edx
        movl    %edx, 0(%esp)
        movl    $0, 4(%esp)
        call    stream_yield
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
        movl    %esp, %eax
        .cfi_def_cfa_register eax
        movl    $(STREAM_PRECOMMIT_BYTES / STREAM_PAGE_SIZE), %ecx
1:      subl    $STREAM_PAGE_SIZE, %esp
        orl     $0, (%esp)
        decl    %ecx
        jnz     1b
        movl    %eax, %esp
        .cfi_def_cfa_register esp
        ret
        .cfi_endproc
        .size   stream_precommit_stack, .-stream_precommit_stack

        .section .note.GNU-stack,"",@progbits
