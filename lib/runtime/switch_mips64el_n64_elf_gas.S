/*
 * Coroutine switch for 64-bit MIPS, little-endian, the n64 ABI (MIPS64
 * release 2, hard float with 64-bit floating-point registers), ELF, GNU
 * assembler, position-independent (abicalls) as Debian builds it.
 *
 *   int  stream_resume(StreamContext *context);          driver -> body
 *   void stream_yield(StreamContext *context, int code); body -> driver
 *   void stream_trampoline(StreamContext *context);      first frame of a body
 *   void stream_precommit_stack(StreamContext *context); commit the stack below
 *
 * n64 preserves $s0 to $s7, $gp, $fp ($s8), $sp and $f24 to $f31 across
 * calls; $ra holds the return address. Each half of a switch stores those
 * nineteen registers and $ra below its stack pointer, records that stack
 * pointer and its resume address in the context, and jumps to the other
 * side's pair. The yield code travels to stream_resume's continuation in
 * $v0.
 *
 * Saved block on the side that gave up control (its recorded sp points
 * here; STREAM_SWITCH_FRAME = 160 bytes):
 *
 *   sp+0   $ra (return address)   sp+8   $fp
 *   sp+16  $gp                    sp+24  $s0
 *   sp+32  $s1                    sp+40  $s2
 *   sp+48  $s3                    sp+56  $s4
 *   sp+64  $s5                    sp+72  $s6
 *   sp+80  $s7                    sp+88  $f24
 *   sp+96  $f25                   sp+104 $f26
 *   sp+112 $f27                   sp+120 $f28
 *   sp+128 $f29                   sp+136 $f30
 *   sp+144 $f31                   sp+152 padding, keeps sp 16-byte aligned
 *
 * A parked body, from its stack_top down (STREAM_PARKED_BLOCK_SIZE = 176
 * bytes, what stream_create moves):
 *
 *   stack_top-8    context pointer (the trampoline's slot)
 *   stack_top-16   padding, keeps sp 16-byte aligned
 *   stack_top-176  the saved block, as above; its $ra returns into
 *                  stream_trampoline                <- body_sp
 *
 * Context fields used (byte offsets, checked against offsetof in stream.h):
 *
 *   128 code   136 driver_pc   144 driver_sp   152 body_pc   160 body_sp
 *   168 stack_top   192 body
 *
 * Pitfalls:
 * - $f24 to $f31 must be saved, all eight: with 64-bit floating-point
 *   registers (FR=1, as n64 has them) each is a register of its own, and
 *   compilers keep double values there across the call of stream_yield or
 *   stream_resume. The other floating-point registers and FCSR (whose
 *   rounding mode neither side changes) are not preserved by the ABI.
 * - Position-independent code finds its GOT through $gp, which a function
 *   computes from $t9, its own address, on entry. So the body is called
 *   with its address in $t9 (jalr $t9). These four functions use no global
 *   data: they neither need $gp nor set it, and they call one another with
 *   bal to local labels, so that no call goes through the GOT.
 * - $gp is preserved by n64, not just recomputed: it is saved and restored
 *   with the others.
 * - The resume addresses come from bal to the next instruction, which puts
 *   the pc into $ra (already saved); a dla would need the GOT.
 * - Branches and jumps have a delay slot: the file is assembled in the
 *   assembler's reorder mode, which fills each with a nop, except where a
 *   branch is written with an explicit slot under noreorder.
 * - A 32-bit int result is returned sign-extended to 64 bits (sll by 0).
 * - Immediates of daddiu, loads and stores span -32768 to 32767, enough
 *   for a page step; sp stays 16-byte aligned at every instruction.
 * - There is no red zone below sp. The probes read each doubleword back and
 *   store it unchanged, so that they never disturb a body region that
 *   happens to lie below.
 * - The body's region and the trampoline's gap lie below the driver's stack
 *   pointer while the driver runs. A signal handler that runs then takes its
 *   frame from that gap (64 KiB plus 16 KiB are kept free for it and for
 *   everything the driver calls). While the body runs, a handler runs on the
 *   body's 16 KiB region unless the program sets up sigaltstack.
 * - After the parked block is moved, the $fp it restores points into the
 *   old gap; the trampoline clears $fp before calling the body so that a
 *   frame-pointer walk ends there, as the unwind tables do.
 */
#include "runtime/stream_layout.h"

#if !defined(__mips__) || !defined(_MIPS_SIM) || _MIPS_SIM != _ABI64 || __mips_fpr != 64 || \
    defined(__mips_soft_float)
#error "switch_mips64el_n64_elf_gas.S is for MIPS64 with the n64 ABI and hard float only; add a switch file for this ABI"
#endif

#if STREAM_SWITCH_FRAME != 160 || STREAM_TRAMPOLINE_FRAME != 16 || STREAM_TRAMPOLINE_CONTEXT_SLOT != 8
#error "stream_layout.h does not describe the saved block of this switch"
#endif
#if STREAM_CTX_CODE != 128 || STREAM_CTX_DRIVER_PC != 136 || STREAM_CTX_BODY != 192
#error "stream_layout.h does not give the 64-bit offsets drawn above"
#endif
#if STREAM_PARKED_BLOCK_SIZE % 16 != 0
#error "a moved body's sp must stay 16-byte aligned"
#endif

        .set    nomips16
        .set    nomicromips
        .abicalls

/* Store $ra and the nineteen preserved registers at sp, describing the
   stores to the unwinder (CFA = sp + STREAM_SWITCH_FRAME after
   SAVE_PRESERVED). */
.macro SAVE_PRESERVED
        daddiu  $sp, $sp, -STREAM_SWITCH_FRAME
        .cfi_adjust_cfa_offset STREAM_SWITCH_FRAME
        sd      $ra, 0($sp)
        .cfi_rel_offset $ra, 0
        sd      $fp, 8($sp)
        .cfi_rel_offset $fp, 8
        sd      $gp, 16($sp)
        .cfi_rel_offset $gp, 16
        .irp    n, 0, 1, 2, 3, 4, 5, 6, 7
        sd      $s\n, (24 + 8 * \n)($sp)
        .cfi_rel_offset $s\n, 24 + 8 * \n
        .endr
        .irp    n, 24, 25, 26, 27, 28, 29, 30, 31
        sdc1    $f\n, (88 + 8 * (\n - 24))($sp)
        .endr
        /* The unwinder numbers $f0 to $f31 from 32. */
        .cfi_rel_offset 56, 88
        .cfi_rel_offset 57, 96
        .cfi_rel_offset 58, 104
        .cfi_rel_offset 59, 112
        .cfi_rel_offset 60, 120
        .cfi_rel_offset 61, 128
        .cfi_rel_offset 62, 136
        .cfi_rel_offset 63, 144
.endm

/* The reverse of SAVE_PRESERVED, then return through the restored $ra. */
.macro RESTORE_PRESERVED_AND_RETURN
        .irp    n, 0, 1, 2, 3, 4, 5, 6, 7
        ld      $s\n, (24 + 8 * \n)($sp)
        .endr
        .irp    n, 24, 25, 26, 27, 28, 29, 30, 31
        ldc1    $f\n, (88 + 8 * (\n - 24))($sp)
        .endr
        ld      $gp, 16($sp)
        ld      $fp, 8($sp)
        ld      $ra, 0($sp)
        daddiu  $sp, $sp, STREAM_SWITCH_FRAME
        .cfi_adjust_cfa_offset -STREAM_SWITCH_FRAME
        jr      $ra
.endm

/* reg := the address of label, from the pc that bal leaves in $ra. */
.macro LOAD_ADDRESS label, reg
        bal     1f
1:      daddiu  \reg, $ra, (\label - 1b)
.endm

        .text

/* int stream_resume(StreamContext *context) -- context in $a0 */
        .globl  stream_resume
        .type   stream_resume, @function
        .p2align 3
        .ent    stream_resume
stream_resume:
        .cfi_startproc
        SAVE_PRESERVED
        sd      $sp, STREAM_CTX_DRIVER_SP($a0)
        LOAD_ADDRESS .Lresumed, $t0
        sd      $t0, STREAM_CTX_DRIVER_PC($a0)
        lw      $t0, STREAM_CTX_CODE($a0)
        beqz    $t0, .Lstart_body
        ld      $t0, STREAM_CTX_BODY_SP($a0)
        ld      $t1, STREAM_CTX_BODY_PC($a0)
        move    $sp, $t0
        jr      $t1
.Lresumed:                              /* entered from stream_yield, $v0 = code */
        .cfi_remember_state
        RESTORE_PRESERVED_AND_RETURN
        .cfi_restore_state
.Lstart_body:
        /* sp is 16-byte aligned here and $a0 still holds the context. The
           trampoline never returns: its first yield comes back through
           .Lresumed, on driver_sp. */
        bal     .Ltrampoline
        teq     $zero, $zero
        .cfi_endproc
        .end    stream_resume
        .size   stream_resume, .-stream_resume

/* void stream_yield(StreamContext *context, int code) -- $a0, $a1 */
        .globl  stream_yield
        .type   stream_yield, @function
        .p2align 3
        .ent    stream_yield
stream_yield:
.Lyield:
        .cfi_startproc
        SAVE_PRESERVED
        sd      $sp, STREAM_CTX_BODY_SP($a0)
        LOAD_ADDRESS .Lyield_resumed, $t0
        sd      $t0, STREAM_CTX_BODY_PC($a0)
        sw      $a1, STREAM_CTX_CODE($a0)
        ld      $t0, STREAM_CTX_DRIVER_SP($a0)
        ld      $t1, STREAM_CTX_DRIVER_PC($a0)
        sll     $v0, $a1, 0             /* the int result, sign-extended as the ABI wants */
        move    $sp, $t0
        jr      $t1
.Lyield_resumed:                        /* entered from stream_resume */
        RESTORE_PRESERVED_AND_RETURN
        .cfi_endproc
        .end    stream_yield
        .size   stream_yield, .-stream_yield

/* void stream_trampoline(StreamContext *context) -- $a0
 *
 * Entered by the bal in stream_resume with sp 16-byte aligned. After the
 * first yield, stream_create moves this frame; from then on the trampoline
 * uses nothing but sp and the context slot at 8($sp): every register
 * restored by that first resume is stale.
 */
        .globl  stream_trampoline
        .type   stream_trampoline, @function
        .p2align 3
        .ent    stream_trampoline
stream_trampoline:
.Ltrampoline:
        .cfi_startproc
        .cfi_undefined $ra              /* outermost frame of the body: backtraces end here */
        li      $t0, STREAM_GAP_SIZE_BYTES / STREAM_PAGE_SIZE
1:      daddiu  $sp, $sp, -STREAM_PAGE_SIZE /* step down a page, then touch it: */
        ld      $t1, 0($sp)             /* pages are committed top down, none skipped */
        sd      $t1, 0($sp)
        daddiu  $t0, $t0, -1
        bnez    $t0, 1b
        sd      $sp, STREAM_CTX_STACK_TOP($a0)  /* stack_top = low end of the gap */
        daddiu  $sp, $sp, -STREAM_TRAMPOLINE_FRAME
        sd      $a0, STREAM_TRAMPOLINE_CONTEXT_SLOT($sp)
        li      $a1, STREAM_CHANNEL_IN1
        bal     .Lyield                 /* park before the body's first instruction */
        move    $fp, $zero              /* the restored frame pointer is stale */
        ld      $a0, STREAM_TRAMPOLINE_CONTEXT_SLOT($sp)
        ld      $t9, STREAM_CTX_BODY($a0) /* read body now: the driver sets it late */
        jalr    $t9                     /* in $t9: the body computes its $gp from it */
        /* A body that returns is taken as finished. */
        ld      $a0, STREAM_TRAMPOLINE_CONTEXT_SLOT($sp)
        move    $a1, $zero
        bal     .Lyield
        teq     $zero, $zero            /* a finished context is never resumed */
        .cfi_endproc
        .end    stream_trampoline
        .size   stream_trampoline, .-stream_trampoline

/* void stream_precommit_stack(StreamContext *context)
 *
 * Walks sp down STREAM_PRECOMMIT_BYTES a page at a time, touching each page
 * as it goes (the kernel extends the main thread's stack on faults below it,
 * in order), then puts sp back.
 */
        .globl  stream_precommit_stack
        .type   stream_precommit_stack, @function
        .p2align 3
        .ent    stream_precommit_stack
stream_precommit_stack:
        .cfi_startproc
        move    $t0, $sp
        .cfi_def_cfa_register $t0
        li      $t1, STREAM_PRECOMMIT_BYTES / STREAM_PAGE_SIZE
1:      daddiu  $sp, $sp, -STREAM_PAGE_SIZE
        ld      $t2, 0($sp)
        sd      $t2, 0($sp)
        daddiu  $t1, $t1, -1
        bnez    $t1, 1b
        move    $sp, $t0
        .cfi_def_cfa_register $sp
        jr      $ra
        .cfi_endproc
        .end    stream_precommit_stack
        .size   stream_precommit_stack, .-stream_precommit_stack

        .section .note.GNU-stack,"",@progbits
