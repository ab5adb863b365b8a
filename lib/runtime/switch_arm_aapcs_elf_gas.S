/*
 * Coroutine switch for 32-bit Arm, AAPCS (the procedure call standard for
 * the Arm architecture, Linux variant), ELF, GNU assembler; for both the
 * hard-float EABI (armhf: ARMv7-A, VFPv3-D16, Thumb-2 code) and the
 * soft-float EABI (armel: ARMv5TE, no floating-point unit).
 *
 *   int  stream_resume(StreamContext *context);          driver -> body
 *   void stream_yield(StreamContext *context, int code); body -> driver
 *   void stream_trampoline(StreamContext *context);      first frame of a body
 *   void stream_precommit_stack(StreamContext *context); commit the stack below
 *
 * AAPCS preserves r4 to r11 and sp across calls, and, where there is a
 * floating-point unit, d8 to d15; lr holds the return address. Each half of
 * a switch stores those registers and lr below its stack pointer, records
 * that stack pointer and its resume address in the context, and branches
 * to the other side's pair. The yield code travels to stream_resume's
 * continuation in r0.
 *
 * Saved block on the side that gave up control (its recorded sp points
 * here; STREAM_SWITCH_FRAME = 104 bytes with a floating-point unit, 40
 * without, where the block starts at r4):
 *
 *   sp+0   d8      sp+8   d9      sp+16  d10     sp+24  d11
 *   sp+32  d12     sp+40  d13     sp+48  d14     sp+56  d15
 *   sp+64  r4      sp+68  r5      sp+72  r6      sp+76  r7
 *   sp+80  r8      sp+84  r9      sp+88  r10     sp+92  r11
 *   sp+96  padding (r12), keeps sp 8-byte aligned
 *   sp+100 lr (return address)
 *
 * A parked body, from its stack_top down (STREAM_PARKED_BLOCK_SIZE = 120
 * bytes, or 56 without a floating-point unit; what stream_create moves):
 *
 *   stack_top-4    context pointer (the trampoline's slot)
 *   stack_top-8    padding
 *   stack_top-12   padding
 *   stack_top-16   0: the return address the unwinder finds for the
 *                  trampoline, which ends every backtrace there
 *   stack_top-120  the saved block, as above; its lr returns into
 *                  stream_trampoline                <- body_sp
 *
 * Context fields used (byte offsets, checked against offsetof in stream.h):
 *
 *   80 code   88 driver_pc   92 driver_sp   96 body_pc   100 body_sp
 *   104 stack_top   120 body
 *
 * Pitfalls:
 * - d8 to d15 must be saved where there is a floating-point unit, in the
 *   hard-float and in the softfp variant alike: compilers keep double and
 *   vector values there across the call of stream_yield or stream_resume,
 *   and the other side overwrites them. NEON's q4 to q7 are d8 to d15, so
 *   they are covered; d16 to d31 and FPSCR are not preserved by the ABI
 *   (neither side changes the FPSCR's rounding mode). Without a
 *   floating-point unit (__SOFTFP__) there is nothing of the kind to save.
 * - The file is assembled as ARM code; armhf's compiler emits Thumb-2. The
 *   entry points are typed as functions, so the linker turns every call
 *   from Thumb code into blx, and every return is a bx lr, which goes back
 *   to Thumb or ARM code as bit 0 of lr says. The body is called with blx
 *   through a register for the same reason; the resume addresses are ARM
 *   code of this file and are reached with bx. blx needs ARMv5T: armel's
 *   ARMv5TE has it.
 * - sp must be 8-byte aligned at every call (AAPCS's public interfaces):
 *   nine words of r4 to r11 and lr are padded to ten, and every frame here
 *   is a multiple of 8 bytes.
 * - The runtime unwinder of Arm EABI reads the exception index tables
 *   (.ARM.exidx), not the CFI; the CFI goes to .debug_frame for debuggers.
 *   The tables give each function one description, valid once its registers
 *   are stored. The trampoline's says that its return address is the word
 *   at its sp, and that word is 0: the unwinder stops there, having
 *   reported the trampoline as the body's outermost frame.
 * - There is no red zone: memory below sp is dead and a signal handler may
 *   write it. The probes still read each word back and store it unchanged,
 *   so that they never disturb a body region that happens to lie below.
 * - The body's region and the trampoline's gap lie below the driver's stack
 *   pointer while the driver runs. A signal handler that runs then takes its
 *   frame from that gap (64 KiB plus 16 KiB are kept free for it and for
 *   everything the driver calls). While the body runs, a handler runs on the
 *   body's 16 KiB region unless the program sets up sigaltstack.
 * - After the parked block is moved, the r11 and r7 it restores (the frame
 *   pointers of ARM and Thumb code) point into the old gap; the trampoline
 *   clears both before calling the body so that a frame-pointer walk ends.
 */
#include "runtime/stream_layout.h"

#if !defined(__arm__) || defined(__thumb__) && !defined(__thumb2__)
#error "switch_arm_aapcs_elf_gas.S is for 32-bit Arm (ARMv5TE or later) only; add a switch file for this architecture"
#endif

#if defined(__SOFTFP__)
#define STREAM_ARM_VFP_BYTES 0
#else
#define STREAM_ARM_VFP_BYTES 64
#endif
#if STREAM_SWITCH_FRAME != 40 + STREAM_ARM_VFP_BYTES || STREAM_TRAMPOLINE_FRAME != 16 || \
    STREAM_TRAMPOLINE_CONTEXT_SLOT != 12
#error "stream_layout.h does not describe the saved block of this switch"
#endif
#if STREAM_CTX_CODE != 80 || STREAM_CTX_DRIVER_PC != 88 || STREAM_CTX_BODY != 120
#error "stream_layout.h does not give the 32-bit offsets drawn above"
#endif
#if STREAM_PARKED_BLOCK_SIZE % 8 != 0
#error "a moved body's sp must stay 8-byte aligned"
#endif

        .syntax unified
        .arm
        .cfi_sections .debug_frame

/* Store r4 to r11, a padding word and lr, then d8 to d15, describing the
   stores to the unwinders (CFA = sp + STREAM_SWITCH_FRAME afterwards). */
.macro SAVE_PRESERVED
        push    {r4-r12, lr}
        .save   {r4-r12, lr}
        .cfi_adjust_cfa_offset 40
        .cfi_rel_offset r4, 0
        .cfi_rel_offset r5, 4
        .cfi_rel_offset r6, 8
        .cfi_rel_offset r7, 12
        .cfi_rel_offset r8, 16
        .cfi_rel_offset r9, 20
        .cfi_rel_offset r10, 24
        .cfi_rel_offset r11, 28
        .cfi_rel_offset lr, 36
#if !defined(__SOFTFP__)
        vpush   {d8-d15}
        .vsave  {d8-d15}
        .cfi_adjust_cfa_offset 64
        .cfi_rel_offset d8, 0
        .cfi_rel_offset d9, 8
        .cfi_rel_offset d10, 16
        .cfi_rel_offset d11, 24
        .cfi_rel_offset d12, 32
        .cfi_rel_offset d13, 40
        .cfi_rel_offset d14, 48
        .cfi_rel_offset d15, 56
#endif
.endm

/* The reverse of SAVE_PRESERVED, then return through the restored lr. */
.macro RESTORE_PRESERVED_AND_RETURN
#if !defined(__SOFTFP__)
        vpop    {d8-d15}
        .cfi_adjust_cfa_offset -64
#endif
        pop     {r4-r12, lr}
        .cfi_adjust_cfa_offset -40
        bx      lr
.endm

        .text

/* int stream_resume(StreamContext *context) -- context in r0 */
        .globl  stream_resume
        .type   stream_resume, %function
        .p2align 2
stream_resume:
        .fnstart
        .cfi_startproc
        SAVE_PRESERVED
        str     sp, [r0, #STREAM_CTX_DRIVER_SP]
        adr     r1, .Lresumed
        str     r1, [r0, #STREAM_CTX_DRIVER_PC]
        ldr     r1, [r0, #STREAM_CTX_CODE]
        cmp     r1, #0
        beq     .Lstart_body
        ldr     r1, [r0, #STREAM_CTX_BODY_PC]
        ldr     sp, [r0, #STREAM_CTX_BODY_SP]
        bx      r1
.Lresumed:                              /* entered from stream_yield, r0 = code */
        .cfi_remember_state
        RESTORE_PRESERVED_AND_RETURN
        .cfi_restore_state
.Lstart_body:
        /* sp is 8-byte aligned here and r0 still holds the context. The
           trampoline never returns: its first yield comes back through
           .Lresumed, on driver_sp. */
        bl      .Ltrampoline
        udf     #0
        .cfi_endproc
        .fnend
        .size   stream_resume, .-stream_resume

/* void stream_yield(StreamContext *context, int code) -- r0, r1 */
        .globl  stream_yield
        .type   stream_yield, %function
        .p2align 2
stream_yield:
.Lyield:
        .fnstart
        .cfi_startproc
        SAVE_PRESERVED
        str     sp, [r0, #STREAM_CTX_BODY_SP]
        adr     r2, .Lyield_resumed
        str     r2, [r0, #STREAM_CTX_BODY_PC]
        str     r1, [r0, #STREAM_CTX_CODE]
        ldr     r2, [r0, #STREAM_CTX_DRIVER_PC]
        ldr     sp, [r0, #STREAM_CTX_DRIVER_SP]
        mov     r0, r1
        bx      r2
.Lyield_resumed:                        /* entered from stream_resume */
        RESTORE_PRESERVED_AND_RETURN
        .cfi_endproc
        .fnend
        .size   stream_yield, .-stream_yield

/* void stream_trampoline(StreamContext *context) -- r0
 *
 * Entered by the bl in stream_resume with sp 8-byte aligned. After the
 * first yield, stream_create moves this frame; from then on the trampoline
 * uses nothing but sp and the context slot at [sp, #12]: every register
 * restored by that first resume is stale.
 */
        .globl  stream_trampoline
        .type   stream_trampoline, %function
        .p2align 2
stream_trampoline:
.Ltrampoline:
        .fnstart
        .cfi_startproc
        .cfi_undefined lr               /* outermost frame of the body: backtraces end here */
        /* For the exception tables, as if the frame were made by
           "sub sp, #12; push {lr}": the unwinder loads lr from [sp], which
           holds 0, and stops. */
        .pad    #(STREAM_TRAMPOLINE_FRAME - 4)
        .save   {lr}
        mov     r2, #(STREAM_GAP_SIZE_BYTES / STREAM_PAGE_SIZE)
1:      sub     sp, sp, #STREAM_PAGE_SIZE /* step down a page, then touch it: */
        ldr     r3, [sp]                /* pages are committed top down, none skipped */
        str     r3, [sp]
        subs    r2, r2, #1
        bne     1b
        str     sp, [r0, #STREAM_CTX_STACK_TOP]  /* stack_top = low end of the gap */
        sub     sp, sp, #STREAM_TRAMPOLINE_FRAME
        str     r0, [sp, #STREAM_TRAMPOLINE_CONTEXT_SLOT]
        mov     r2, #0
        str     r2, [sp]                /* the return address of the outermost frame */
        mov     r1, #STREAM_CHANNEL_IN1
        bl      .Lyield                 /* park before the body's first instruction */
        mov     r11, #0                 /* the restored frame pointers are stale */
        mov     r7, #0
        ldr     r0, [sp, #STREAM_TRAMPOLINE_CONTEXT_SLOT]
        ldr     r2, [r0, #STREAM_CTX_BODY]  /* read body now: the driver sets it late */
        blx     r2
        /* A body that returns is taken as finished. */
        ldr     r0, [sp, #STREAM_TRAMPOLINE_CONTEXT_SLOT]
        mov     r1, #0
        bl      .Lyield
        udf     #0                      /* a finished context is never resumed */
        .cfi_endproc
        .fnend
        .size   stream_trampoline, .-stream_trampoline

/* void stream_precommit_stack(StreamContext *context)
 *
 * Walks sp down STREAM_PRECOMMIT_BYTES a page at a time, touching each page
 * as it goes (the kernel extends the main thread's stack on faults below it,
 * in order), then puts sp back.
 */
        .globl  stream_precommit_stack
        .type   stream_precommit_stack, %function
        .p2align 2
stream_precommit_stack:
        .fnstart
        .cfi_startproc
        mov     r12, sp
        .cfi_def_cfa_register r12
        mov     r2, #(STREAM_PRECOMMIT_BYTES / STREAM_PAGE_SIZE)
1:      sub     sp, sp, #STREAM_PAGE_SIZE
        ldr     r3, [sp]
        str     r3, [sp]
        subs    r2, r2, #1
        bne     1b
        mov     sp, r12
        .cfi_def_cfa_register sp
        bx      lr
        .cantunwind
        .cfi_endproc
        .fnend
        .size   stream_precommit_stack, .-stream_precommit_stack

        .section .note.GNU-stack,"",%progbits
