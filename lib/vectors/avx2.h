// The AVX2 vector form: a 64-byte block as two 32-byte vectors. Only some
// x86 processors have AVX2, so its operations, and every kernel that uses
// them, are compiled for it between TYPOTRIP_AVX2_BEGIN and TYPOTRIP_AVX2_END
// (see each_form.h), and run only where widest_form() says so.
#ifndef TYPOTRIP_VECTORS_AVX2_H
#define TYPOTRIP_VECTORS_AVX2_H

#include <immintrin.h>

#include <cstdint>

#include "vectors/vector_block.h"

// The functions defined in between are compiled for AVX2, and for POPCNT,
// which every processor with AVX2 has and the kernels' population counts of
// masks want (without it each is a call into the compiler's library); the
// rest of the translation unit, the headers included before among it, is not.
#if defined(__clang__)
#define TYPOTRIP_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2,popcnt\"))), apply_to = function)")
#define TYPOTRIP_AVX2_END _Pragma("clang attribute pop")
#else
#define TYPOTRIP_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,popcnt\")")
#define TYPOTRIP_AVX2_END _Pragma("GCC pop_options")
#endif

namespace vectors {

TYPOTRIP_AVX2_BEGIN

struct Avx2 {
    static constexpr bool VECTOR_REGISTERS = true;
    static constexpr int VECTORS = 2;
    static constexpr int VECTOR_BYTES = 32;
    struct Block {
        __m256i v[VECTORS];
    };

    TYPOTRIP_VECTOR_OP Block load(const std::uint8_t* p) {
        return {{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + VECTOR_BYTES))}};
    }

    TYPOTRIP_VECTOR_OP void store(std::uint8_t* p, const Block& b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), b.v[0]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + VECTOR_BYTES), b.v[1]);
    }

    TYPOTRIP_VECTOR_OP Block splat(std::uint8_t byte) {
        const __m256i v = _mm256_set1_epi8(static_cast<char>(byte));
        return {{v, v}};
    }

    TYPOTRIP_VECTOR_OP Block eq(const Block& a, const Block& b) {
        return {{_mm256_cmpeq_epi8(a.v[0], b.v[0]), _mm256_cmpeq_epi8(a.v[1], b.v[1])}};
    }

    TYPOTRIP_VECTOR_OP Block bit_or(const Block& a, const Block& b) {
        return {{_mm256_or_si256(a.v[0], b.v[0]), _mm256_or_si256(a.v[1], b.v[1])}};
    }

    TYPOTRIP_VECTOR_OP Block bit_and(const Block& a, const Block& b) {
        return {{_mm256_and_si256(a.v[0], b.v[0]), _mm256_and_si256(a.v[1], b.v[1])}};
    }

    TYPOTRIP_VECTOR_OP Block bit_andnot(const Block& a, const Block& b) {
        return {{_mm256_andnot_si256(a.v[0], b.v[0]), _mm256_andnot_si256(a.v[1], b.v[1])}};
    }

    TYPOTRIP_VECTOR_OP Mask mask(const Block& lanes) {
        const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes.v[0]));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes.v[1]));
        return Mask{low} | Mask{high} << VECTOR_BYTES;
    }

    TYPOTRIP_VECTOR_OP bool any(const Block& lanes) {
        return _mm256_movemask_epi8(_mm256_or_si256(lanes.v[0], lanes.v[1])) != 0;
    }

    TYPOTRIP_VECTOR_OP Mask eq_mask64(const Block& b, std::uint8_t byte) { return mask(eq(b, splat(byte))); }
};

TYPOTRIP_AVX2_END

} // namespace vectors

#endif
