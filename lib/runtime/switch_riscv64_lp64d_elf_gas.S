/*
 * Coroutine switch for RISC-V 64, LP64D calling convention (RV64GC: integer
 * arguments in a0 to a7, doubles in fa0 to fa7), ELF, GNU assembler.
 *
 *   int  stream_resume(StreamContext *context);          driver -> body
 *   void stream_yield(StreamContext *context, int code); body -> driver
 *   void stream_trampoline(StreamContext *context);      first frame of a body
 *   void stream_precommit_stack(StreamContext *context); commit the stack below
 *
 * The convention preserves s0 to s11 (s0 doubling as the frame pointer), sp,
 * and under LP64D the 64-bit floating-point registers fs0 to fs11; ra holds
 * the return address. Each half of a switch stores ra and those twenty-four
 * registers below its stack pointer, records that stack pointer and its
 * resume address in the context, and jumps to the other side's pair. The
 * yield code travels to stream_resume's continuation in a0.
 *
 * Saved block on the side that gave up control (its recorded sp points
 * here; STREAM_SWITCH_FRAME = 208 bytes):
 *
 *   sp+0   ra (return address)    sp+8   s0 (frame pointer)
 *   sp+16  s1                     sp+24  s2
 *   sp+32  s3                     sp+40  s4
 *   sp+48  s5                     sp+56  s6
 *   sp+64  s7                     sp+72  s8
 *   sp+80  s9                     sp+88  s10
 *   sp+96  s11                    sp+104 fs0
 *   sp+112 fs1                    sp+120 fs2
 *   sp+128 fs3                    sp+136 fs4
 *   sp+144 fs5                    sp+152 fs6
 *   sp+160 fs7                    sp+168 fs8
 *   sp+176 fs9                    sp+184 fs10
 *   sp+192 fs11                   sp+200 padding, keeps sp 16-byte aligned
 *
 * A parked body, from its stack_top down (STREAM_PARKED_BLOCK_SIZE = 224
 * bytes, what stream_create moves):
 *
 *   stack_top-8    context pointer (the trampoline's slot)
 *   stack_top-16   padding, keeps sp 16-byte aligned
 *   stack_top-224  the saved block, as above; its ra returns into
 *                  stream_trampoline                <- body_sp
 *
 * Context fields used (byte offsets, checked against offsetof in stream.h):
 *
 *   128 code   136 driver_pc   144 driver_sp   152 body_pc   160 body_sp
 *   168 stack_top   192 body
 *
 * Pitfalls:
 * - fs0 to fs11 must be saved: compilers keep double values there across
 *   the call of stream_yield or stream_resume, and the other side
 *   overwrites them. LP64D preserves them at 64 bits, so fsd and fld
 *   suffice. ft*, fa* and the vector registers are caller-saved; fcsr (the
 *   rounding mode and flags) is not switched: neither side changes it.
 * - gp and tp are never touched: they are the same on both sides.
 * - sp stays 16-byte aligned at every instruction; every adjustment here is
 *   a multiple of 16. There is no red zone below sp.
 * - Immediates of addi and of loads and stores span -2048 to 2047: the
 *   probes step down a page through a register, not an immediate.
 * - The probes read each word back and store it unchanged, so that they
 *   never disturb a body region that happens to lie below.
 * - The body's region and the trampoline's gap lie below the driver's stack
 *   pointer while the driver runs. A signal handler that runs then takes its
 *   frame from that gap (64 KiB plus 16 KiB are kept free for it and for
 *   everything the driver calls). While the body runs, a handler runs on the
 *   body's 16 KiB region unless the program sets up sigaltstack.
 * - After the parked block is moved, the s0 it restores points into the
 *   old gap; the trampoline clears s0 before calling the body so that a
 *   frame-pointer walk ends there, as the unwind tables do.
 * - The resume addresses are taken with lla (pc-relative), so the file
 *   needs no GOT entry and works in position-independent executables.
 */
#include "runtime/stream_layout.h"

#if !defined(__riscv) || __riscv_xlen != 64 || !defined(__riscv_float_abi_double)
#error "switch_riscv64_lp64d_elf_gas.S is for RISC-V 64 with the LP64D ABI only; add a switch file for this ABI"
#endif

#if STREAM_SWITCH_FRAME != 208 || STREAM_TRAMPOLINE_FRAME != 16 || STREAM_TRAMPOLINE_CONTEXT_SLOT != 8
#error "stream_layout.h does not describe the saved block of this switch"
#endif
#if STREAM_PARKED_BLOCK_SIZE % 16 != 0
#error "a moved body's sp must stay 16-byte aligned"
#endif

/* Store or load ra and the twenty-four preserved registers at sp,
   describing the stores to the unwinder (CFA = sp + STREAM_SWITCH_FRAME
   after SAVE_PRESERVED). */
.macro SAVE_PRESERVED
        addi    sp, sp, -STREAM_SWITCH_FRAME
        .cfi_adjust_cfa_offset STREAM_SWITCH_FRAME
        sd      ra, 0(sp)
        .cfi_rel_offset ra, 0
        .irp    n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11
        sd      s\n, (8 + 8 * \n)(sp)
        .cfi_rel_offset s\n, 8 + 8 * \n
        .endr
        .irp    n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11
        fsd     fs\n, (104 + 8 * \n)(sp)
        .cfi_rel_offset fs\n, 104 + 8 * \n
        .endr
.endm

/* The reverse of SAVE_PRESERVED, then return through the restored ra. */
.macro RESTORE_PRESERVED_AND_RETURN
        .irp    n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11
        ld      s\n, (8 + 8 * \n)(sp)
        fld     fs\n, (104 + 8 * \n)(sp)
        .endr
        ld      ra, 0(sp)
        addi    sp, sp, STREAM_SWITCH_FRAME
        .cfi_adjust_cfa_offset -STREAM_SWITCH_FRAME
        ret
.endm

        .text

/* int stream_resume(StreamContext *context) -- context in a0 */
        .globl  stream_resume
        .type   stream_resume, @function
        .p2align 2
stream_resume:
        .cfi_startproc
        SAVE_PRESERVED
        sd      sp, STREAM_CTX_DRIVER_SP(a0)
        lla     t0, .Lresumed
        sd      t0, STREAM_CTX_DRIVER_PC(a0)
        lw      t0, STREAM_CTX_CODE(a0)
        beqz    t0, .Lstart_body
        ld      t0, STREAM_CTX_BODY_SP(a0)
        ld      t1, STREAM_CTX_BODY_PC(a0)
        mv      sp, t0
        jr      t1
.Lresumed:                              /* entered from stream_yield, a0 = code */
        .cfi_remember_state
        RESTORE_PRESERVED_AND_RETURN
        .cfi_restore_state
.Lstart_body:
        /* sp is 16-byte aligned here and a0 still holds the context. The
           trampoline never returns: its first yield comes back through
           .Lresumed, on driver_sp. */
        call    stream_trampoline
        unimp
        .cfi_endproc
        .size   stream_resume, .-stream_resume

/* void stream_yield(StreamContext *context, int code) -- a0, a1 */
        .globl  stream_yield
        .type   stream_yield, @function
        .p2align 2
stream_yield:
        .cfi_startproc
        SAVE_PRESERVED
        sd      sp, STREAM_CTX_BODY_SP(a0)
        lla     t0, .Lyield_resumed
        sd      t0, STREAM_CTX_BODY_PC(a0)
        sw      a1, STREAM_CTX_CODE(a0)
        ld      t0, STREAM_CTX_DRIVER_SP(a0)
        ld      t1, STREAM_CTX_DRIVER_PC(a0)
        sext.w  a0, a1                  /* the int result, sign-extended as the ABI wants */
        mv      sp, t0
        jr      t1
.Lyield_resumed:                        /* entered from stream_resume */
        RESTORE_PRESERVED_AND_RETURN
        .cfi_endproc
        .size   stream_yield, .-stream_yield

/* void stream_trampoline(StreamContext *context) -- a0
 *
 * Entered by the call in stream_resume with sp 16-byte aligned. After the
 * first yield, stream_create moves this frame; from then on the trampoline
 * uses nothing but sp and the context slot at 8(sp): every register
 * restored by that first resume is stale.
 */
        .globl  stream_trampoline
        .type   stream_trampoline, @function
        .p2align 2
stream_trampoline:
        .cfi_startproc
        .cfi_undefined ra               /* outermost frame of the body: backtraces end here */
        li      t0, STREAM_GAP_SIZE_BYTES / STREAM_PAGE_SIZE
        li      t1, STREAM_PAGE_SIZE
1:      sub     sp, sp, t1              /* step down a page, then touch it: */
        ld      t2, 0(sp)               /* pages are committed top down, none skipped */
        sd      t2, 0(sp)
        addi    t0, t0, -1
        bnez    t0, 1b
        sd      sp, STREAM_CTX_STACK_TOP(a0)  /* stack_top = low end of the gap */
        addi    sp, sp, -STREAM_TRAMPOLINE_FRAME
        sd      a0, STREAM_TRAMPOLINE_CONTEXT_SLOT(sp)
        li      a1, STREAM_CHANNEL_IN1
        call    stream_yield            /* park before the body's first instruction */
        li      s0, 0                   /* the restored frame pointer is stale */
        ld      a0, STREAM_TRAMPOLINE_CONTEXT_SLOT(sp)
        ld      t0, STREAM_CTX_BODY(a0) /* read body now: the driver sets it late */
        jalr    t0
        /* A body that returns is taken as finished. */
        ld      a0, STREAM_TRAMPOLINE_CONTEXT_SLOT(sp)
        li      a1, 0
        call    stream_yield
        unimp                           /* a finished context is never resumed */
        .cfi_endproc
        .size   stream_trampoline, .-stream_trampoline

/* void stream_precommit_stack(StreamContext *context)
 *
 * Walks sp down STREAM_PRECOMMIT_BYTES a page at a time, touching each page
 * as it goes (the kernel extends the main thread's stack on faults below it,
 * in order), then puts sp back.
 */
        .globl  stream_precommit_stack
        .type   stream_precommit_stack, @function
        .p2align 2
stream_precommit_stack:
        .cfi_startproc
        mv      t0, sp
        .cfi_def_cfa_register t0
        li      t1, STREAM_PRECOMMIT_BYTES / STREAM_PAGE_SIZE
        li      t2, STREAM_PAGE_SIZE
1:      sub     sp, sp, t2
        ld      t3, 0(sp)
        sd      t3, 0(sp)
        addi    t1, t1, -1
        bnez    t1, 1b
        mv      sp, t0
        .cfi_def_cfa_register sp
        ret
        .cfi_endproc
        .size   stream_precommit_stack, .-stream_precommit_stack

        .section .note.GNU-stack,"",@progbits
