/*
 * Coroutine switch for AArch64, AAPCS64 (procedure call standard for the Arm
 * 64-bit architecture), ELF, GNU assembler.
 *
 *   int  stream_resume(StreamContext *context);          driver -> body
 *   void stream_yield(StreamContext *context, int code); body -> driver
 *   void stream_trampoline(StreamContext *context);      first frame of a body
 *   void stream_precommit_stack(StreamContext *context); commit the stack below
 *
 * AAPCS64 preserves x19 to x28, the frame pointer x29, sp, and the low 64
 * bits (d8 to d15) of v8 to v15 across calls; the link register x30 holds
 * the return address. Each half of a switch stores exactly those twenty
 * registers below its stack pointer, records that stack pointer and its
 * resume address in the context, and branches to the other side's pair.
 * The yield code travels to stream_resume's continuation in w0.
 *
 * Saved block on the side that gave up control (its recorded sp points
 * here; STREAM_SWITCH_FRAME = 160 bytes):
 *
 *   sp+0   x29 (frame pointer)    sp+8   x30 (return address)
 *   sp+16  x19                    sp+24  x20
 *   sp+32  x21                    sp+40  x22
 *   sp+48  x23                    sp+56  x24
 *   sp+64  x25                    sp+72  x26
 *   sp+80  x27                    sp+88  x28
 *   sp+96  d8                     sp+104 d9
 *   sp+112 d10                    sp+120 d11
 *   sp+128 d12                    sp+136 d13
 *   sp+144 d14                    sp+152 d15
 *
 * A parked body, from its stack_top down (STREAM_PARKED_BLOCK_SIZE = 176
 * bytes, what stream_create moves):
 *
 *   stack_top-8    context pointer (the trampoline's slot)
 *   stack_top-16   padding, keeps sp 16-byte aligned
 *   stack_top-176  the saved block, as above; its x30 returns into
 *                  stream_trampoline                <- body_sp
 *
 * Context fields used (byte offsets, checked against offsetof in stream.h):
 *
 *   128 code   136 driver_pc   144 driver_sp   152 body_pc   160 body_sp
 *   168 stack_top   192 body
 *
 * Pitfalls:
 * - d8 to d15 must be saved: compilers keep floating-point and vector values
 *   there across the call of stream_yield or stream_resume, and the other
 *   side overwrites them. Only the low halves are preserved by the ABI, so
 *   only they are saved; q8 to q15 upper halves, v0 to v7 and v16 to v31 are
 *   caller-saved. FPCR and FPSR are not switched: neither side changes them.
 * - sp must stay 16-byte aligned at every instruction, not only at calls:
 *   the hardware may check alignment on every sp-based access. Every
 *   adjustment here is a multiple of 16.
 * - sp cannot be the source of a str; it is copied through x9 first.
 * - There is no red zone: memory below sp is dead and a signal handler may
 *   write it. The probes still read each word back and store it unchanged,
 *   so that they never disturb a body region that happens to lie below.
 * - The body's region and the trampoline's gap lie below the driver's stack
 *   pointer while the driver runs. A signal handler that runs then takes its
 *   frame from that gap (64 KiB plus 16 KiB are kept free for it and for
 *   everything the driver calls). While the body runs, a handler runs on the
 *   body's 16 KiB region unless the program sets up sigaltstack.
 * - After the parked block is moved, the x29 it restores points into the
 *   old gap; the trampoline clears x29 before calling the body so that a
 *   frame-pointer walk ends there, as the unwind tables do.
 * - No GNU property note for branch protection (BTI) or pointer
 *   authentication (PAC) is emitted: the entry points carry no landing pads,
 *   the resume addresses are reached by br, and x30 is stored unsigned and
 *   used on another stack.
 */
#include "runtime/stream_layout.h"

#if !defined(__aarch64__)
#error "switch_aarch64_aapcs64_elf_gas.S is for AArch64 only; add a switch file for this architecture"
#endif

#if STREAM_SWITCH_FRAME != 160 || STREAM_TRAMPOLINE_FRAME != 16 || STREAM_TRAMPOLINE_CONTEXT_SLOT != 8
#error "stream_layout.h does not describe the saved block of this switch"
#endif
#if STREAM_PARKED_BLOCK_SIZE % 16 != 0
#error "a moved body's sp must stay 16-byte aligned"
#endif

/* Store or load the twenty preserved registers at sp, describing the stores
   to the unwinder (CFA = sp + STREAM_SWITCH_FRAME after SAVE_PRESERVED). */
.macro SAVE_PRESERVED
        sub     sp, sp, #STREAM_SWITCH_FRAME
        .cfi_adjust_cfa_offset STREAM_SWITCH_FRAME
        stp     x29, x30, [sp, #0]
        .cfi_rel_offset x29, 0
        .cfi_rel_offset x30, 8
        stp     x19, x20, [sp, #16]
        .cfi_rel_offset x19, 16
        .cfi_rel_offset x20, 24
        stp     x21, x22, [sp, #32]
        .cfi_rel_offset x21, 32
        .cfi_rel_offset x22, 40
        stp     x23, x24, [sp, #48]
        .cfi_rel_offset x23, 48
        .cfi_rel_offset x24, 56
        stp     x25, x26, [sp, #64]
        .cfi_rel_offset x25, 64
        .cfi_rel_offset x26, 72
        stp     x27, x28, [sp, #80]
        .cfi_rel_offset x27, 80
        .cfi_rel_offset x28, 88
        stp     d8, d9, [sp, #96]
        .cfi_rel_offset d8, 96
        .cfi_rel_offset d9, 104
        stp     d10, d11, [sp, #112]
        .cfi_rel_offset d10, 112
        .cfi_rel_offset d11, 120
        stp     d12, d13, [sp, #128]
        .cfi_rel_offset d12, 128
        .cfi_rel_offset d13, 136
        stp     d14, d15, [sp, #144]
        .cfi_rel_offset d14, 144
        .cfi_rel_offset d15, 152
.endm

/* The reverse of SAVE_PRESERVED, then return through the restored x30. */
.macro RESTORE_PRESERVED_AND_RETURN
        ldp     x19, x20, [sp, #16]
        ldp     x21, x22, [sp, #32]
        ldp     x23, x24, [sp, #48]
        ldp     x25, x26, [sp, #64]
        ldp     x27, x28, [sp, #80]
        ldp     d8, d9, [sp, #96]
        ldp     d10, d11, [sp, #112]
        ldp     d12, d13, [sp, #128]
        ldp     d14, d15, [sp, #144]
        ldp     x29, x30, [sp, #0]
        add     sp, sp, #STREAM_SWITCH_FRAME
        .cfi_adjust_cfa_offset -STREAM_SWITCH_FRAME
        ret
.endm

        .text

/* int stream_resume(StreamContext *context) -- context in x0 */
        .globl  stream_resume
        .type   stream_resume, %function
        .p2align 4
stream_resume:
        .cfi_startproc
        SAVE_PRESERVED
        mov     x9, sp
        str     x9, [x0, #STREAM_CTX_DRIVER_SP]
        adr     x9, .Lresumed
        str     x9, [x0, #STREAM_CTX_DRIVER_PC]
        ldr     w9, [x0, #STREAM_CTX_CODE]
        cbz     w9, .Lstart_body
        ldr     x9, [x0, #STREAM_CTX_BODY_SP]
        ldr     x10, [x0, #STREAM_CTX_BODY_PC]
        mov     sp, x9
        br      x10
.Lresumed:                              /* entered from stream_yield, w0 = code */
        .cfi_remember_state
        RESTORE_PRESERVED_AND_RETURN
        .cfi_restore_state
.Lstart_body:
        /* sp is 16-byte aligned here and x0 still holds the context. The
           trampoline never returns: its first yield comes back through
           .Lresumed, on driver_sp. */
        bl      stream_trampoline
        udf     #0
        .cfi_endproc
        .size   stream_resume, .-stream_resume

/* void stream_yield(StreamContext *context, int code) -- x0, w1 */
        .globl  stream_yield
        .type   stream_yield, %function
        .p2align 4
stream_yield:
        .cfi_startproc
        SAVE_PRESERVED
        mov     x9, sp
        str     x9, [x0, #STREAM_CTX_BODY_SP]
        adr     x9, .Lyield_resumed
        str     x9, [x0, #STREAM_CTX_BODY_PC]
        str     w1, [x0, #STREAM_CTX_CODE]
        ldr     x9, [x0, #STREAM_CTX_DRIVER_SP]
        ldr     x10, [x0, #STREAM_CTX_DRIVER_PC]
        mov     w0, w1
        mov     sp, x9
        br      x10
.Lyield_resumed:                        /* entered from stream_resume */
        RESTORE_PRESERVED_AND_RETURN
        .cfi_endproc
        .size   stream_yield, .-stream_yield

/* void stream_trampoline(StreamContext *context) -- x0
 *
 * Entered by the bl in stream_resume with sp 16-byte aligned. After the
 * first yield, stream_create moves this frame; from then on the trampoline
 * uses nothing but sp and the context slot at [sp, #8]: every register
 * restored by that first resume is stale.
 */
        .globl  stream_trampoline
        .type   stream_trampoline, %function
        .p2align 4
stream_trampoline:
        .cfi_startproc
        .cfi_undefined x30              /* outermost frame of the body: backtraces end here */
        mov     w10, #(STREAM_GAP_SIZE_BYTES / STREAM_PAGE_SIZE)
1:      sub     sp, sp, #STREAM_PAGE_SIZE /* step down a page, then touch it: */
        ldr     x11, [sp]               /* pages are committed top down, none skipped */
        str     x11, [sp]
        subs    w10, w10, #1
        b.ne    1b
        mov     x9, sp
        str     x9, [x0, #STREAM_CTX_STACK_TOP]  /* stack_top = low end of the gap */
        sub     sp, sp, #STREAM_TRAMPOLINE_FRAME
        str     x0, [sp, #STREAM_TRAMPOLINE_CONTEXT_SLOT]
        mov     w1, #STREAM_CHANNEL_IN1
        bl      stream_yield            /* park before the body's first instruction */
        mov     x29, xzr                /* the restored frame pointer is stale */
        ldr     x0, [sp, #STREAM_TRAMPOLINE_CONTEXT_SLOT]
        ldr     x9, [x0, #STREAM_CTX_BODY]  /* read body now: the driver sets it late */
        blr     x9
        /* A body that returns is taken as finished. */
        ldr     x0, [sp, #STREAM_TRAMPOLINE_CONTEXT_SLOT]
        mov     w1, #0
        bl      stream_yield
        udf     #0                      /* a finished context is never resumed */
        .cfi_endproc
        .size   stream_trampoline, .-stream_trampoline

/* void stream_precommit_stack(StreamContext *context)
 *
 * Walks sp down STREAM_PRECOMMIT_BYTES a page at a time, touching each page
 * as it goes (the kernel extends the main thread's stack on faults below it,
 * in order), then puts sp back.
 */
        .globl  stream_precommit_stack
        .type   stream_precommit_stack, %function
        .p2align 4
stream_precommit_stack:
        .cfi_startproc
        mov     x9, sp
        .cfi_def_cfa_register x9
        mov     w10, #(STREAM_PRECOMMIT_BYTES / STREAM_PAGE_SIZE)
1:      sub     sp, sp, #STREAM_PAGE_SIZE
        ldr     x11, [sp]
        str     x11, [sp]
        subs    w10, w10, #1
        b.ne    1b
        mov     sp, x9
        .cfi_def_cfa_register sp
        ret
        .cfi_endproc
        .size   stream_precommit_stack, .-stream_precommit_stack

        .section .note.GNU-stack,"",%progbits
