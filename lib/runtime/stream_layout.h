/*
 * Byte offsets of the StreamContext fields that the context switch reads and
 * writes, and the sizes the trampoline reserves. This header is included by
 * the assembly files as well as by C++, so it holds plain #defines only;
 * stream.h checks every offset against offsetof() at compile time.
 */
#ifndef TYPOTRIP_STREAM_LAYOUT_H
#define TYPOTRIP_STREAM_LAYOUT_H

/* Pointers and stack addresses take STREAM_POINTER_SIZE bytes: 8 on the
   64-bit machines, 4 on the 32-bit ones. A Channel is three pointers, eof,
   owner_offset and id: 32 or 20 bytes. The context's fields, at these
   offsets on 64 / 32 bits (stream.h checks each against offsetof()):
     code 128 / 80 (int32, last yield code)    stop 132 / 84 (uint32 flag)
     driver_pc 136 / 88 (where stream_resume continues)
     driver_sp 144 / 92 (the driver's stack pointer while the body runs)
     body_pc 152 / 96 (where stream_yield continues)
     body_sp 160 / 100 (the body's stack pointer while the driver runs)
     stack_top 168 / 104 (top of the body's stack)
     stack_marker 176 / 108 (uint32)    status 180 / 112 (int32, not used here)
     stack_base 184 / 116 (top of this context's region)
     body 192 / 120 (void (*)(StreamContext*))    the whole context 200 / 124 */
#define STREAM_POINTER_SIZE __SIZEOF_POINTER__
#define STREAM_CHANNEL_SIZE (3 * STREAM_POINTER_SIZE + 8)

#define STREAM_CTX_CODE (4 * STREAM_CHANNEL_SIZE)
#define STREAM_CTX_STOP (STREAM_CTX_CODE + 4)
#define STREAM_CTX_DRIVER_PC (STREAM_CTX_STOP + 4)
#define STREAM_CTX_DRIVER_SP (STREAM_CTX_DRIVER_PC + STREAM_POINTER_SIZE)
#define STREAM_CTX_BODY_PC (STREAM_CTX_DRIVER_SP + STREAM_POINTER_SIZE)
#define STREAM_CTX_BODY_SP (STREAM_CTX_BODY_PC + STREAM_POINTER_SIZE)
#define STREAM_CTX_STACK_TOP (STREAM_CTX_BODY_SP + STREAM_POINTER_SIZE)
#define STREAM_CTX_STACK_MARKER (STREAM_CTX_STACK_TOP + STREAM_POINTER_SIZE)
#define STREAM_CTX_STACK_BASE (STREAM_CTX_STACK_MARKER + 8)
#define STREAM_CTX_BODY (STREAM_CTX_STACK_BASE + STREAM_POINTER_SIZE)
#define STREAM_CTX_SIZE (STREAM_CTX_BODY + STREAM_POINTER_SIZE)

#define STREAM_PAGE_SIZE 4096          /* stride of the stack probes */
#define STREAM_GAP_SIZE_BYTES 0x10000  /* gap the trampoline keeps below the driver */
#define STREAM_PRECOMMIT_BYTES 0xE0000 /* stack made usable below the driver */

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
#define STREAM_TRAMPOLINE_FRAME 16 /* context pointer, 8 bytes of padding */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 8
#define STREAM_SWITCH_FRAME 56 /* return address, rbx, rbp, r12 to r15 */
#define STREAM_STACK_ALIGNMENT 16
#elif defined(__aarch64__)
#define STREAM_TRAMPOLINE_FRAME 16 /* context pointer, 8 bytes of padding */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 8
#define STREAM_SWITCH_FRAME 160 /* x19 to x30 and d8 to d15 */
#define STREAM_STACK_ALIGNMENT 16
#elif defined(__riscv) && __riscv_xlen == 64
#define STREAM_TRAMPOLINE_FRAME 16 /* context pointer, 8 bytes of padding */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 8
#define STREAM_SWITCH_FRAME 208 /* ra, s0 to s11, fs0 to fs11, padding */
#define STREAM_STACK_ALIGNMENT 16
#elif defined(__powerpc64__) && defined(_CALL_ELF) && _CALL_ELF == 2
#define STREAM_TRAMPOLINE_FRAME 48 /* the ABI's 32-byte frame header, context pointer, padding */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 32
#define STREAM_SWITCH_FRAME 544 /* frame header, r2, r14 to r31, f14 to f31, v20 to v31, CR, LR, VRSAVE */
#define STREAM_STACK_ALIGNMENT 16
#elif defined(__s390x__)
#define STREAM_TRAMPOLINE_FRAME 168 /* the 160-byte register save area of its callees, context pointer */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 160
#define STREAM_SWITCH_FRAME 64 /* f8 to f15 (r6 to r14 go into the caller's save area) */
#define STREAM_STACK_ALIGNMENT 8
#elif defined(__mips__) && defined(_MIPS_SIM) && _MIPS_SIM == _ABI64
#define STREAM_TRAMPOLINE_FRAME 16 /* context pointer, 8 bytes of padding */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 8
#define STREAM_SWITCH_FRAME 160 /* ra, fp, gp, s0 to s7, f24 to f31, padding */
#define STREAM_STACK_ALIGNMENT 16
#elif defined(__arm__)
#define STREAM_TRAMPOLINE_FRAME 16 /* a zero word that ends unwinding, padding, context pointer */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 12
#if defined(__SOFTFP__)
#define STREAM_SWITCH_FRAME 40 /* r4 to r11, padding, lr */
#else
#define STREAM_SWITCH_FRAME 104 /* d8 to d15, r4 to r11, padding, lr */
#endif
#define STREAM_STACK_ALIGNMENT 8
#elif defined(__i386__)
#define STREAM_TRAMPOLINE_FRAME 16 /* two argument words, padding, context pointer */
#define STREAM_TRAMPOLINE_CONTEXT_SLOT 12
#define STREAM_SWITCH_FRAME 20 /* return address, ebp, ebx, esi, edi */
#define STREAM_STACK_ALIGNMENT 16
#else
#error "no coroutine switch for this architecture"
#endif
#define STREAM_PARKED_BLOCK_SIZE (STREAM_TRAMPOLINE_FRAME + STREAM_SWITCH_FRAME)

#endif
