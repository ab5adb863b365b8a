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

    TYPOTRIP_VECTOR_OP Mask eq_mask64(const Block& b, std::uint8_t byte) { return mask(eq(b, splat(byte))); }
};

TYPOTRIP_SSE2_END

} // namespace vectors

#endif
