/*
 * Coroutine switch for 64-bit POWER, little-endian, ELF ABI version 2
 * (ELFv2, the OpenPOWER ABI for Linux), GNU assembler.
 *
 *   int  stream_resume(StreamContext *context);          driver -> body
 *   void stream_yield(StreamContext *context, int code); body -> driver
 *   void stream_trampoline(StreamContext *context);      first frame of a body
 *   void stream_precommit_stack(StreamContext *context); commit the stack below
 *
 * ELFv2 preserves r1 (the stack pointer), the TOC pointer r2, r14 to r31,
 * f14 to f31 (doubleword 0 of vs14 to vs31), the vector registers v20 to v31,
 * the condition register fields cr2 to cr4 and VRSAVE across calls; the link
 * register holds the return address. Each half of a switch allocates one
 * frame with a back chain, stores exactly those in it, records its stack
 * pointer and resume address in the context, and branches through the count
 * register to the other side's pair. The yield code travels to
 * stream_resume's continuation in r3.
 *
 * Every frame begins with the ABI's 32-byte header: the back chain (the
 * caller's r1), then doublewords that a callee or a linker stub may write
 * into its caller's frame (CR save at 8, LR save at 16, TOC save at 24).
 *
 * Saved block on the side that gave up control (its recorded r1 points
 * here; STREAM_SWITCH_FRAME = 544 bytes, a multiple of 16):
 *
 *   r1+0    back chain             r1+8    CR save slot (a callee's)
 *   r1+16   LR save slot (a callee's) r1+24 TOC save slot
 *   r1+32   LR (return address)    r1+40   CR (word)   r1+44  VRSAVE (word)
 *   r1+48   r2 (TOC pointer)
 *   r1+56   r14 ... r1+192 r31     (8 bytes each)
 *   r1+200  f14 ... r1+336 f31     (8 bytes each)
 *   r1+344  padding, keeps the vector slots 16-byte aligned
 *   r1+352  v20 ... r1+528 v31     (16 bytes each)
 *
 * A parked body, from its stack_top down (STREAM_PARKED_BLOCK_SIZE = 592
 * bytes, what stream_create moves):
 *
 *   stack_top-8    padding, keeps r1 16-byte aligned
 *   stack_top-16   context pointer (the trampoline's slot)
 *   stack_top-24   the trampoline's TOC save slot (r2 across the body's call)
 *   stack_top-32   LR save slot (the body's prologue writes its LR here)
 *   stack_top-40   CR save slot
 *   stack_top-48   back chain: 0, the end of every back-chain walk
 *   stack_top-592  the saved block, as above; its LR returns into
 *                  stream_trampoline                <- body_sp
 *
 * Context fields used (byte offsets, checked against offsetof in stream.h):
 *
 *   128 code   136 driver_pc   144 driver_sp   152 body_pc   160 body_sp
 *   168 stack_top   192 body
 *
 * Pitfalls:
 * - f14 to f31 and v20 to v31 must be saved: compilers keep double and
 *   vector values there across the call of stream_yield or stream_resume,
 *   and the other side overwrites them. Only doubleword 0 of vs14 to vs31
 *   is preserved by the ABI (stfd/lfd); the rest of the VSX registers are
 *   caller-saved. cr2 to cr4 are nonvolatile too (compilers keep
 *   comparisons there across calls), and so is VRSAVE, which the ABI
 *   reserves and glibc's setjmp saves as well; each side gets its own back.
 *   FPSCR and VSCR are not switched: neither side changes them.
 * - r2 is saved and restored with the block: a side that lies in another
 *   module than the switch expects its own TOC pointer back.
 * - The TOC pointer across the first entry of a body: the trampoline calls
 *   the body through a pointer, so it enters at the body's global entry
 *   point, which computes the body's r2 from r12. The body's address is
 *   therefore loaded into r12 and moved to the count register from there,
 *   and the trampoline keeps its own r2 in its TOC save slot across the call,
 *   as the ABI asks of every caller through a pointer.
 * - Every direct call is followed by a nop, which the linker replaces with a
 *   reload of r2 when the call has to go through a stub; the stub saves r2
 *   in the caller's TOC save slot, which is why every frame here has one.
 * - r1 stays 16-byte aligned and points at a back chain word. A frame is
 *   released by adding its size to r1, never by loading the back chain:
 *   the back chains inside a moved block still point into the old gap.
 *   The trampoline's own back chain is 0, so a walk ends there.
 * - lvx and stvx ignore the low four bits of the address: the vector
 *   slots are 16-byte aligned, and addressed through r12 as an index.
 * - There is a 288-byte protected zone below r1 that leaf code may use;
 *   nothing here stores below r1 before the frame is allocated with stdu.
 * - Resume addresses are taken with bcl 20,31 (the form that leaves the
 *   return-address predictor alone) once LR is saved: no TOC access.
 * - The probes read each doubleword back and store it unchanged, so that
 *   they never disturb a body region that happens to lie below.
 * - The body's region and the trampoline's gap lie below the driver's stack
 *   pointer while the driver runs. A signal handler that runs then takes its
 *   frame from that gap (64 KiB plus 16 KiB are kept free for it and for
 *   everything the driver calls). While the body runs, a handler runs on the
 *   body's 16 KiB region unless the program sets up sigaltstack.
 */
#include "runtime/stream_layout.h"

#if !defined(__powerpc64__) || !defined(_CALL_ELF) || _CALL_ELF != 2 || !defined(__LITTLE_ENDIAN__)
#error "switch_ppc64le_elfv2_elf_gas.S is for little-endian 64-bit POWER with the ELFv2 ABI only; add a switch file for this ABI"
#endif

#if STREAM_SWITCH_FRAME != 544 || STREAM_TRAMPOLINE_FRAME != 48 || STREAM_TRAMPOLINE_CONTEXT_SLOT != 32
#error "stream_layout.h does not describe the saved block of this switch"
#endif
#if STREAM_PARKED_BLOCK_SIZE % 16 != 0
#error "a moved body's r1 must stay 16-byte aligned"
#endif

/* Slots of the saved block, as drawn above. */
#define SLOT_LR 32
#define SLOT_CR 40
#define SLOT_VRSAVE 44
#define SLOT_TOC 48
#define SLOT_GPR(n) (56 + 8 * ((n) - 14))
#define SLOT_FPR(n) (200 + 8 * ((n) - 14))
#define SLOT_VR(n) (352 + 16 * ((n) - 20))
/* The frame header slots, in the trampoline's frame. */
#define HEADER_TOC_SAVE 24

/* Allocate the frame and store the preserved registers in it, describing
   the stores to the unwinder (CFA = r1 + STREAM_SWITCH_FRAME after
   SAVE_PRESERVED; CR and VRSAVE are not described, no unwinder restores
   them through a switch). Uses r0 and r12. */
.macro SAVE_PRESERVED
        stdu    %r1, -STREAM_SWITCH_FRAME(%r1)
        .cfi_adjust_cfa_offset STREAM_SWITCH_FRAME
        mflr    %r0
        std     %r0, SLOT_LR(%r1)
        .cfi_rel_offset lr, SLOT_LR
        mfcr    %r0
        stw     %r0, SLOT_CR(%r1)
        mfvrsave %r0
        stw     %r0, SLOT_VRSAVE(%r1)
        std     %r2, SLOT_TOC(%r1)
        .irp    n, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        std     %r\n, SLOT_GPR(\n)(%r1)
        .cfi_rel_offset r\n, SLOT_GPR(\n)
        stfd    %f\n, SLOT_FPR(\n)(%r1)
        .cfi_rel_offset f\n, SLOT_FPR(\n)
        .endr
        .irp    n, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        li      %r12, SLOT_VR(\n)
        stvx    %v\n, %r1, %r12
        .cfi_rel_offset v\n, SLOT_VR(\n)
        .endr
.endm

/* The reverse of SAVE_PRESERVED, then return through the restored LR.
   Only cr2 to cr4 are put back (mtcrf 0x38): the other fields are volatile. */
.macro RESTORE_PRESERVED_AND_RETURN
        .irp    n, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        li      %r12, SLOT_VR(\n)
        lvx     %v\n, %r1, %r12
        .endr
        .irp    n, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        ld      %r\n, SLOT_GPR(\n)(%r1)
        lfd     %f\n, SLOT_FPR(\n)(%r1)
        .endr
        ld      %r2, SLOT_TOC(%r1)
        lwz     %r0, SLOT_VRSAVE(%r1)
        mtvrsave %r0
        lwz     %r0, SLOT_CR(%r1)
        mtcrf   0x38, %r0
        ld      %r0, SLOT_LR(%r1)
        mtlr    %r0
        addi    %r1, %r1, STREAM_SWITCH_FRAME
        .cfi_adjust_cfa_offset -STREAM_SWITCH_FRAME
        blr
.endm

        .abiversion 2
        .text

/* int stream_resume(StreamContext *context) -- context in r3
 *
 * Like every function here it needs no TOC: its global and local entry
 * points are one, and r2 is the same on return as on entry.
 */
        .globl  stream_resume
        .type   stream_resume, @function
        .p2align 4
stream_resume:
        .cfi_startproc
        SAVE_PRESERVED
        std     %r1, STREAM_CTX_DRIVER_SP(%r3)
        bcl     20, 31, 1f
1:      mflr    %r9
        addi    %r9, %r9, .Lresumed - 1b
        std     %r9, STREAM_CTX_DRIVER_PC(%r3)
        lwz     %r9, STREAM_CTX_CODE(%r3)
        cmpwi   %r9, 0
        beq     .Lstart_body
        ld      %r9, STREAM_CTX_BODY_SP(%r3)
        ld      %r10, STREAM_CTX_BODY_PC(%r3)
        mtctr   %r10
        mr      %r1, %r9
        bctr
.Lresumed:                              /* entered from stream_yield, r3 = code */
        .cfi_remember_state
        RESTORE_PRESERVED_AND_RETURN
        .cfi_restore_state
.Lstart_body:
        /* r1 is 16-byte aligned here and r3 still holds the context. The
           trampoline never returns: its first yield comes back through
           .Lresumed, on driver_sp. */
        bl      stream_trampoline
        nop
        trap
        .cfi_endproc
        .size   stream_resume, .-stream_resume

/* void stream_yield(StreamContext *context, int code) -- r3, r4 */
        .globl  stream_yield
        .type   stream_yield, @function
        .p2align 4
stream_yield:
        .cfi_startproc
        SAVE_PRESERVED
        std     %r1, STREAM_CTX_BODY_SP(%r3)
        bcl     20, 31, 1f
1:      mflr    %r9
        addi    %r9, %r9, .Lyield_resumed - 1b
        std     %r9, STREAM_CTX_BODY_PC(%r3)
        stw     %r4, STREAM_CTX_CODE(%r3)
        ld      %r9, STREAM_CTX_DRIVER_SP(%r3)
        ld      %r10, STREAM_CTX_DRIVER_PC(%r3)
        extsw   %r3, %r4                /* the int result, sign-extended as the ABI wants */
        mtctr   %r10
        mr      %r1, %r9
        bctr
.Lyield_resumed:                        /* entered from stream_resume */
        RESTORE_PRESERVED_AND_RETURN
        .cfi_endproc
        .size   stream_yield, .-stream_yield

/* void stream_trampoline(StreamContext *context) -- r3
 *
 * Entered by the bl in stream_resume with r1 16-byte aligned. After the
 * first yield, stream_create moves this frame; from then on the trampoline
 * uses nothing but r1 and the slots of its frame: every register restored
 * by that first resume is stale, but for r2, the driver's TOC pointer, which
 * is this module's.
 */
        .globl  stream_trampoline
        .type   stream_trampoline, @function
        .p2align 4
stream_trampoline:
        .cfi_startproc
        .cfi_undefined lr               /* outermost frame of the body: backtraces end here */
        li      %r10, STREAM_GAP_SIZE_BYTES / STREAM_PAGE_SIZE
        mtctr   %r10
1:      addi    %r1, %r1, -STREAM_PAGE_SIZE /* step down a page, then touch it: */
        ld      %r0, 0(%r1)             /* pages are committed top down, none skipped */
        std     %r0, 0(%r1)
        bdnz    1b
        std     %r1, STREAM_CTX_STACK_TOP(%r3)  /* stack_top = low end of the gap */
        addi    %r1, %r1, -STREAM_TRAMPOLINE_FRAME
        li      %r0, 0
        std     %r0, 0(%r1)             /* back chain 0: the end of the chain */
        std     %r3, STREAM_TRAMPOLINE_CONTEXT_SLOT(%r1)
        li      %r4, STREAM_CHANNEL_IN1
        bl      stream_yield            /* park before the body's first instruction */
        nop
        ld      %r3, STREAM_TRAMPOLINE_CONTEXT_SLOT(%r1)
        ld      %r12, STREAM_CTX_BODY(%r3)  /* read body now: the driver sets it late */
        mtctr   %r12                    /* r12 = the body's global entry point */
        std     %r2, HEADER_TOC_SAVE(%r1)
        bctrl
        ld      %r2, HEADER_TOC_SAVE(%r1)
        /* A body that returns is taken as finished. */
        ld      %r3, STREAM_TRAMPOLINE_CONTEXT_SLOT(%r1)
        li      %r4, 0
        bl      stream_yield
        nop
        trap                            /* a finished context is never resumed */
        .cfi_endproc
        .size   stream_trampoline, .-stream_trampoline

/* void stream_precommit_stack(StreamContext *context)
 *
 * Walks r1 down STREAM_PRECOMMIT_BYTES a page at a time, touching each page
 * as it goes (the kernel extends the main thread's stack on faults below it,
 * in order), then puts r1 back.
 */
        .globl  stream_precommit_stack
        .type   stream_precommit_stack, @function
        .p2align 4
stream_precommit_stack:
        .cfi_startproc
        mr      %r9, %r1
        .cfi_def_cfa_register r9
        li      %r10, STREAM_PRECOMMIT_BYTES / STREAM_PAGE_SIZE
        mtctr   %r10
1:      addi    %r1, %r1, -STREAM_PAGE_SIZE
        ld      %r0, 0(%r1)
        std     %r0, 0(%r1)
        bdnz    1b
        mr      %r1, %r9
        .cfi_def_cfa_register r1
        blr
        .cfi_endproc
        .size   stream_precommit_stack, .-stream_precommit_stack

        .section .note.GNU-stack,"",@progbits
