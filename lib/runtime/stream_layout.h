/*
 * Byte offsets of the StreamContext fields that the context switch reads and
 * writes, and the sizes the trampoline reserves. This header is included by
 * the assembly files as well as by C++, so it holds plain #defines only;
 * stream.h checks every offset against offsetof() at compile time.
 */
#ifndef TYPOTRIP_STREAM_LAYOUT_H
#define TYPOTRIP_STREAM_LAYOUT_H

#define STREAM_CHANNEL_SIZE 32          /* one Channel: three pointers, eof, owner_offset, id */

#define STREAM_CTX_CODE 128             /* int32: last yield code */
#define STREAM_CTX_STOP 132             /* uint32: stop flag */
#define STREAM_CTX_DRIVER_PC 136        /* where stream_resume continues */
#define STREAM_CTX_DRIVER_SP 144        /* driver stack pointer while the body runs */
#define STREAM_CTX_BODY_PC 152          /* where stream_yield continues */
#define STREAM_CTX_BODY_SP 160          /* body stack pointer while the driver runs */
#define STREAM_CTX_STACK_TOP 168        /* top of the body's stack */
#define STREAM_CTX_STACK_MARKER 176     /* uint32 */
#define STREAM_CTX_STACK_BASE 184       /* top of this context's region */
#define STREAM_CTX_BODY 192             /* void (*)(StreamContext*) */
#define STREAM_CTX_SIZE 200

#define STREAM_PAGE_SIZE 4096           /* stride of the stack probes */
#define STREAM_GAP_SIZE_BYTES 0x10000   /* gap the trampoline keeps below the driver */
#define STREAM_PRECOMMIT_BYTES 0xE0000  /* stack made usable below the driver */

/* The id of the first input channel (CHANNEL_IN1 in stream.h): the code with
   which the trampoline parks a new body. */
#define STREAM_CHANNEL_IN1 1

/*
 * Per architecture: the trampoline's frame just below stack_top, where in it
 * the context pointer lies (bytes above the trampoline's stack pointer), and
 * what one half of a switch leaves below its caller's stack pointer, and the
 * alignment the ABI keeps the stack pointer at. A parked
 * body's live block is the trampoline's frame plus that: the bytes
 * stream_create moves into the body's region. Each switch file checks the
 * figures of its own machine, and draws the blocks they describe.
 */
#if defined(__x86_64__)
#define STREAM_TRAMPOLINE_FRAME 16        /* context pointer, 8 bytes of padding */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 8
#define STREAM_SWITCH_FRAME 56            /* return address, rbx, rbp, r12 to r15 */
#define STREAM_STACK_ALIGNMENT 16
#elif defined(__aarch64__)
#define STREAM_TRAMPOLINE_FRAME 16        /* context pointer, 8 bytes of padding */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 8
#define STREAM_SWITCH_FRAME 160           /* x19 to x30 and d8 to d15 */
#define STREAM_STACK_ALIGNMENT 16
#elif defined(__riscv) && __riscv_xlen == 64
#define STREAM_TRAMPOLINE_FRAME 16        /* context pointer, 8 bytes of padding */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 8
#define STREAM_SWITCH_FRAME 208           /* ra, s0 to s11, fs0 to fs11, padding */
#define STREAM_STACK_ALIGNMENT 16
#elif defined(__powerpc64__) && defined(_CALL_ELF) && _CALL_ELF == 2
#define STREAM_TRAMPOLINE_FRAME 48        /* the ABI's 32-byte frame header, context pointer, padding */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 32
#define STREAM_SWITCH_FRAME 544           /* frame header, r2, r14 to r31, f14 to f31, v20 to v31, CR, LR, VRSAVE */
#define STREAM_STACK_ALIGNMENT 16
#elif defined(__s390x__)
#define STREAM_TRAMPOLINE_FRAME 168       /* the 160-byte register save area of its callees, context pointer */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 160
#define STREAM_SWITCH_FRAME 64            /* f8 to f15 (r6 to r14 go into the caller's save area) */
#define STREAM_STACK_ALIGNMENT 8
#else
#error "no coroutine switch for this architecture"
#endif
#define STREAM_PARKED_BLOCK_SIZE (STREAM_TRAMPOLINE_FRAME + STREAM_SWITCH_FRAME)

#endif
