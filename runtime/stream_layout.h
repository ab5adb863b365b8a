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

/*
 * The trampoline's frame just below stack_top: the context pointer in the
 * upper eight bytes and eight bytes of padding, so that the stack pointer is
 * 16-byte aligned at the calls the trampoline makes.
 */
#define STREAM_TRAMPOLINE_FRAME 16
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 8 /* offset of the context pointer above the trampoline's rsp/sp */

/*
 * What one half of a switch leaves below its caller's stack pointer, per
 * architecture, and so the size of a parked body's live block (the trampoline's
 * frame plus that): the bytes stream_create moves into the body's region.
 */
#if defined(__x86_64__)
#define STREAM_SWITCH_FRAME 56          /* return address, rbx, rbp, r12 to r15 */
#elif defined(__aarch64__)
#define STREAM_SWITCH_FRAME 160         /* x19 to x30 and d8 to d15 */
#else
#error "no coroutine switch for this architecture"
#endif
#define STREAM_PARKED_BLOCK_SIZE (STREAM_TRAMPOLINE_FRAME + STREAM_SWITCH_FRAME)

#endif
