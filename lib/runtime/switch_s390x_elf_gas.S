/*
 * Coroutine switch for IBM Z (s390x, 64-bit, big-endian), the s390x ELF ABI
 * supplement, GNU assembler.
 *
 *   int  stream_resume(StreamContext *context);          driver -> body
 *   void stream_yield(StreamContext *context, int code); body -> driver
 *   void stream_trampoline(StreamContext *context);      first frame of a body
 *   void stream_precommit_stack(StreamContext *context); commit the stack below
 *
 * The ABI preserves r6 to r13, the stack pointer r15 and the floating-point
 * registers f8 to f15 across calls; r14 holds the return address. Every
 * caller provides its callee with a 160-byte register save area at the
 * bottom of its own frame (at the caller's r15), where the callee may store
 * r6 to r15 at offsets 48 to 127. Each half of a switch stores r6 to r14
 * there, as any function's prologue does, and f8 to f15 in a frame of its
 * own below; it records its stack pointer and resume address in the context
 * and branches to the other side's pair. The yield code travels to
 * stream_resume's continuation in r2.
 *
 * Saved registers on the side that gave up control; its recorded r15 points
 * at its own frame (STREAM_SWITCH_FRAME = 64 bytes):
 *
 *   r15+0   f8     r15+8   f9     r15+16  f10    r15+24  f11
 *   r15+32  f12    r15+40  f13    r15+48  f14    r15+56  f15
 *
 * and, in the caller's register save area just above (r15+64 is the
 * caller's stack pointer):
 *
 *   r15+64+48   r6 ... r15+64+104 r13   (8 bytes each)
 *   r15+64+112  r14 (return address)
 *
 * A parked body, from its stack_top down (STREAM_PARKED_BLOCK_SIZE = 232
 * bytes, what stream_create moves):
 *
 *   stack_top-8    context pointer (the trampoline's slot)
 *   stack_top-168  the trampoline's frame: the 160-byte register save area
 *                  of its callees, holding what stream_yield stored of
 *                  r6 to r14 (its r14 returns into stream_trampoline) and,
 *                  at its start, a back chain of 0
 *   stack_top-232  f8 to f15, as above                <- body_sp
 *
 * Context fields used (byte offsets, checked against offsetof in stream.h):
 *
 *   128 code   136 driver_pc   144 driver_sp   152 body_pc   160 body_sp
 *   168 stack_top   192 body
 *
 * Pitfalls:
 * - f8 to f15 must be saved: compilers keep double values there across the
 *   call of stream_yield or stream_resume, and the other side overwrites
 *   them. The access registers (a0 and a1 hold the thread pointer) and the
 *   floating-point control register are not switched: they are the same on
 *   both sides, and neither side changes them. This build has no vector
 *   registers (z196); where they are used, only their parts that overlap
 *   f8 to f15 are preserved, and those are saved.
 * - r15 is never reloaded from the save area: that copy is a stack address
 *   and the block moves. A half that resumes adds its frame size to r15 and
 *   reloads r6 to r14 only.
 * - The stack pointer must stay 8-byte aligned; every adjustment here is a
 *   multiple of 8.
 * - r0 cannot serve as a base or index register (it reads as 0 there), so
 *   the resume addresses go through r1.
 * - Every frame, the trampoline's and stream_resume's before it calls the
 *   trampoline, gives its callee the 160-byte save area, so that a callee's
 *   prologue never writes into a frame that is still in use.
 * - The back chain (kept only by code built with -mbackchain) ends at the
 *   trampoline: its first doubleword is 0.
 * - The probes read each doubleword back and store it unchanged, so that
 *   they never disturb a body region that happens to lie below.
 * - The body's region and the trampoline's gap lie below the driver's stack
 *   pointer while the driver runs. A signal handler that runs then takes its
 *   frame from that gap (64 KiB plus 16 KiB are kept free for it and for
 *   everything the driver calls). While the body runs, a handler runs on the
 *   body's 16 KiB region unless the program sets up sigaltstack.
 */
#include "runtime/stream_layout.h"

#if !defined(__s390x__)
#error "switch_s390x_elf_gas.S is for s390x only; add a switch file for this architecture"
#endif

#if STREAM_SWITCH_FRAME != 64 || STREAM_TRAMPOLINE_FRAME != 168 || STREAM_TRAMPOLINE_CONTEXT_SLOT != 160
#error "stream_layout.h does not describe the saved block of this switch"
#endif
#if STREAM_PARKED_BLOCK_SIZE % 8 != 0
#error "a moved body's r15 must stay 8-byte aligned"
#endif

/* The register save area every frame provides its callee, and where in it
   a callee stores r6 (r7 to r15 follow, 8 bytes each). */
#define SAVE_AREA_SIZE 160
#define SAVE_AREA_R6 48

/* Store r6 to r14 in the caller's save area and f8 to f15 in a frame of
   STREAM_SWITCH_FRAME bytes, describing the stores to the unwinder (CFA =
   the caller's r15 + 160, as for every s390x frame). */
.macro SAVE_PRESERVED
        stmg    %r6, %r14, SAVE_AREA_R6(%r15)
        .irp    n, 6, 7, 8, 9, 10, 11, 12, 13, 14
        .cfi_offset %r\n, SAVE_AREA_R6 + 8 * (\n - 6) - SAVE_AREA_SIZE
        .endr
        aghi    %r15, -STREAM_SWITCH_FRAME
        .cfi_adjust_cfa_offset STREAM_SWITCH_FRAME
        .irp    n, 8, 9, 10, 11, 12, 13, 14, 15
        std     %f\n, 8 * (\n - 8)(%r15)
        .cfi_rel_offset %f\n, 8 * (\n - 8)
        .endr
.endm

/* The reverse of SAVE_PRESERVED, then return through the restored r14. */
.macro RESTORE_PRESERVED_AND_RETURN
        .irp    n, 8, 9, 10, 11, 12, 13, 14, 15
        ld      %f\n, 8 * (\n - 8)(%r15)
        .endr
        aghi    %r15, STREAM_SWITCH_FRAME
        .cfi_adjust_cfa_offset -STREAM_SWITCH_FRAME
        lmg     %r6, %r14, SAVE_AREA_R6(%r15)
        br      %r14
.endm

        .text

/* int stream_resume(StreamContext *context) -- context in r2 */
        .globl  stream_resume
        .type   stream_resume, @function
        .p2align 4
stream_resume:
        .cfi_startproc
        SAVE_PRESERVED
        stg     %r15, STREAM_CTX_DRIVER_SP(%r2)
        larl    %r1, .Lresumed
        stg     %r1, STREAM_CTX_DRIVER_PC(%r2)
        lt      %r1, STREAM_CTX_CODE(%r2)
        je      .Lstart_body
        lg      %r15, STREAM_CTX_BODY_SP(%r2)
        lg      %r1, STREAM_CTX_BODY_PC(%r2)
        br      %r1
.Lresumed:                              /* entered from stream_yield, r2 = code */
        .cfi_remember_state
        RESTORE_PRESERVED_AND_RETURN
        .cfi_restore_state
.Lstart_body:
        /* r2 still holds the context. The trampoline gets its save area
           like any callee, and never returns: its first yield comes back
           through .Lresumed, on driver_sp. */
        aghi    %r15, -SAVE_AREA_SIZE
        .cfi_adjust_cfa_offset SAVE_AREA_SIZE
        brasl   %r14, stream_trampoline
        .short  0                       /* an invalid instruction */
        .cfi_endproc
        .size   stream_resume, .-stream_resume

/* void stream_yield(StreamContext *context, int code) -- r2, r3 */
        .globl  stream_yield
        .type   stream_yield, @function
        .p2align 4
stream_yield:
        .cfi_startproc
        SAVE_PRESERVED
        stg     %r15, STREAM_CTX_BODY_SP(%r2)
        larl    %r1, .Lyield_resumed
        stg     %r1, STREAM_CTX_BODY_PC(%r2)
        st      %r3, STREAM_CTX_CODE(%r2)
        lg      %r15, STREAM_CTX_DRIVER_SP(%r2)
        lg      %r1, STREAM_CTX_DRIVER_PC(%r2)
        lgfr    %r2, %r3                /* the int result, sign-extended as the ABI wants */
        br      %r1
.Lyield_resumed:                        /* entered from stream_resume */
        RESTORE_PRESERVED_AND_RETURN
        .cfi_endproc
        .size   stream_yield, .-stream_yield

/* void stream_trampoline(StreamContext *context) -- r2
 *
 * Entered by the brasl in stream_resume. After the first yield,
 * stream_create moves this frame; from then on the trampoline uses nothing
 * but r15 and the context slot at 160(%r15): every register restored by
 * that first resume is stale.
 */
        .globl  stream_trampoline
        .type   stream_trampoline, @function
        .p2align 4
stream_trampoline:
        .cfi_startproc
        .cfi_undefined %r14             /* outermost frame of the body: backtraces end here */
        lghi    %r1, STREAM_GAP_SIZE_BYTES / STREAM_PAGE_SIZE
1:      aghi    %r15, -STREAM_PAGE_SIZE /* step down a page, then touch it: */
        lg      %r0, 0(%r15)            /* pages are committed top down, none skipped */
        stg     %r0, 0(%r15)
        brctg   %r1, 1b
        stg     %r15, STREAM_CTX_STACK_TOP(%r2)  /* stack_top = low end of the gap */
        aghi    %r15, -STREAM_TRAMPOLINE_FRAME
        lghi    %r0, 0
        stg     %r0, 0(%r15)            /* back chain 0: the end of the chain */
        stg     %r2, STREAM_TRAMPOLINE_CONTEXT_SLOT(%r15)
        lghi    %r3, STREAM_CHANNEL_IN1
        brasl   %r14, stream_yield      /* park before the body's first instruction */
        lg      %r2, STREAM_TRAMPOLINE_CONTEXT_SLOT(%r15)
        lg      %r1, STREAM_CTX_BODY(%r2)  /* read body now: the driver sets it late */
        basr    %r14, %r1
        /* A body that returns is taken as finished. */
        lg      %r2, STREAM_TRAMPOLINE_CONTEXT_SLOT(%r15)
        lghi    %r3, 0
        brasl   %r14, stream_yield
        .short  0                       /* a finished context is never resumed */
        .cfi_endproc
        .size   stream_trampoline, .-stream_trampoline

/* void stream_precommit_stack(StreamContext *context)
 *
 * Walks r15 down STREAM_PRECOMMIT_BYTES a page at a time, touching each
 * page as it goes (the kernel extends the main thread's stack on faults
 * below it, in order), then puts r15 back.
 */
        .globl  stream_precommit_stack
        .type   stream_precommit_stack, @function
        .p2align 4
stream_precommit_stack:
        .cfi_startproc
        lgr     %r1, %r15
        .cfi_def_cfa_register %r1
        lghi    %r3, STREAM_PRECOMMIT_BYTES / STREAM_PAGE_SIZE
1:      aghi    %r15, -STREAM_PAGE_SIZE
        lg      %r0, 0(%r15)
        stg     %r0, 0(%r15)
        brctg   %r3, 1b
        lgr     %r15, %r1
        .cfi_def_cfa_register %r15
        br      %r14
        .cfi_endproc
        .size   stream_precommit_stack, .-stream_precommit_stack

        .section .note.GNU-stack,"",@progbits
