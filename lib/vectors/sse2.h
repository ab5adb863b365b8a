// The SSE2 vector form: a 64-byte block as four 16-byte vectors. Every
// x86-64 processor has SSE2, so there this form needs no target of its own;
// an i386 processor may lack it, so there the form, and every kernel that
// uses it, is compiled for SSE2 between TYPOTRIP_SSE2_BEGIN and
// TYPOTRIP_SSE2_END (see each_form.h) and runs only where widest_form()
// says so, as AVX2 does.
#ifndef TYPOTRIP_VECTORS_SSE2_H
#define TYPOTRIP_VECTORS_SSE2_H

#include <emmintrin.h>

#include <cstdint>

#include "vectors/vector_block.h"

#if defined(__SSE2__)
#define TYPOTRIP_SSE2_BEGIN
#define TYPOTRIP_SSE2_END
#elif defined(__clang__)
#define TYPOTRIP_SSE2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"sse2\"))), apply_to = function)")
#define TYPOTRIP_SSE2_END _Pragma("clang attribute pop")
#else
#define TYPOTRIP_SSE2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"sse2\")")
#define TYPOTRIP_SSE2_END _Pragma("GCC pop_options")
#endif

namespace vectors {

TYPOTRIP_SSE2_BEGIN

struct Sse2 {
    static constexpr bool VECTOR_REGISTERS = true;
    static constexpr int VECTORS = 4;
    static constexpr int VECTOR_BYTES = 16;
    struct Block {
        __m128i v[VECTORS];
    };

    TYPOTRIP_VECTOR_OP Block load(const std::uint8_t* p) {
        Block b;
        for (int k = 0; k < VECTORS; ++k)
            b.v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * VECTOR_BYTES));
        return b;
    }

    TYPOTRIP_VECTOR_OP void store(std::uint8_t* p, const Block& b) {
        for (int k = 0; k < VECTORS; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k * VECTOR_BYTES), b.v[k]);
    }

    TYPOTRIP_VECTOR_OP Block splat(std::uint8_t byte) {
        const __m128i v = _mm_set1_epi8(static_cast<char>(byte));
        return {{v, v, v, v}};
    }

    TYPOTRIP_VECTOR_OP Block eq(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = _mm_cmpeq_epi8(a.v[k], b.v[k]);
        return r;
    }

    TYPOTRIP_VECTOR_OP Block bit_or(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = _mm_or_si128(a.v[k], b.v[k]);
        return r;
    }

    TYPOTRIP_VECTOR_OP Block bit_and(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = _mm_and_si128(a.v[k], b.v[k]);
        return r;
    }

    TYPOTRIP_VECTOR_OP Block bit_andnot(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = _mm_andnot_si128(a.v[k], b.v[k]);
        return r;
    }

    TYPOTRIP_VECTOR_OP Mask mask(const Block& lanes) {
        Mask m = 0;
        for (int k = 0; k < VECTORS; ++k)
            m |= Mask{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes.v[k]))} << (k * VECTOR_BYTES);
        return m;
    }

    TYPOTRIP_VECTOR_OP bool any(const Block& lanes) {
        const __m128i all = _mm_or_si128(_mm_or_si128(lanes.v[0], lanes.v[1]), _mm_or_si128(lanes.v[2], lanes.v[3]));
        return _mm_movemask_epi8(all) != 0;
    }

    // Lane i takes lane i - 1; lane 0 is 0.
    TYPOTRIP_VECTOR_OP Block lanes_up1(const Block& b) { return lanes_up1_after(splat(0), b); }

    TYPOTRIP_VECTOR_OP Block lanes_up1_after(const Block& before, const Block& b) {
        Block r;
        r.v[0] = _mm_or_si128(_mm_slli_si128(b.v[0], 1), _mm_srli_si128(before.v[VECTORS - 1], VECTOR_BYTES - 1));
        for (int k = 1; k < VECTORS; ++k)
            r.v[k] = _mm_or_si128(_mm_slli_si128(b.v[k], 1), _mm_srli_si128(b.v[k - 1], VECTOR_BYTES - 1));
        return r;
    }

    // Lane i takes lane i + N; the last N lanes are 0.
    template <int N>
    TYPOTRIP_VECTOR_OP Block lanes_down(const Block& b) {
        Block r;
        for (int k = 0; k + 1 < VECTORS; ++k)
            r.v[k] = _mm_or_si128(_mm_srli_si128(b.v[k], N), _mm_slli_si128(b.v[k + 1], VECTOR_BYTES - N));
        r.v[VECTORS - 1] = _mm_srli_si128(b.v[VECTORS - 1], N);
        return r;
    }

    // SSE2 has no byte shuffle (pshufb is SSSE3): the bytes go through memory.
    TYPOTRIP_VECTOR_OP int store_compact(std::uint8_t* p, const Block& b, Mask keep) {
        alignas(16) std::uint8_t bytes[BLOCK_BYTES];
        store(bytes, b);
        return store_compact_bytewise(p, bytes, keep);
    }

    // Lanes 0xFF where the bit of m is set: each byte of m unpacked over
    // eight lanes, then its bit of each lane tested.
    TYPOTRIP_VECTOR_OP Block lanes_of(Mask m) {
        const __m128i bytes = _mm_set_epi64x(0, static_cast<long long>(m)); // also on i386
        const __m128i twice = _mm_unpacklo_epi8(bytes, bytes);
        const __m128i low = _mm_unpacklo_epi16(twice, twice);
        const __m128i high = _mm_unpackhi_epi16(twice, twice);
        const __m128i bits = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201u));
        const __m128i spread[VECTORS] = {_mm_unpacklo_epi32(low, low), _mm_unpackhi_epi32(low, low),
                                         _mm_unpacklo_epi32(high, high), _mm_unpackhi_epi32(high, high)};
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = _mm_cmpeq_epi8(_mm_and_si128(spread[k], bits), bits);
        return r;
    }

    TYPOTRIP_VECTOR_OP int store_expand(std::uint8_t* p, const Block& b, const Block& extra, Mask after) {
        alignas(16) std::uint8_t bytes[BLOCK_BYTES];
        alignas(16) std::uint8_t extras[BLOCK_BYTES];
        store(bytes, b);
        store(extras, extra);
        return store_expand_bytewise(p, bytes, extras, after);
    }

    // No byte shuffle in SSE2: kernels take another way (lookup16 is not there).
    static constexpr bool BYTE_SHUFFLE = false;

    // ---- Selecting lanes, compacting bits ----
    TYPOTRIP_VECTOR_OP Block select(const Block& lanes, const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = _mm_or_si128(_mm_and_si128(lanes.v[k], a.v[k]), _mm_andnot_si128(lanes.v[k], b.v[k]));
        return r;
    }

    TYPOTRIP_VECTOR_OP Mask eq_mask64(const Block& b, std::uint8_t byte) { return mask(eq(b, splat(byte))); }

    TYPOTRIP_VECTOR_OP Block bit_xor(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = _mm_xor_si128(a.v[k], b.v[k]);
        return r;
    }

    // ---- Bits and compacting without pext, pdep or a byte compress ----
    TYPOTRIP_PLAIN_BIT_OPERATIONS
};

TYPOTRIP_SSE2_END

} // namespace vectors

#endif
