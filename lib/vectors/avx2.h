// The AVX2 vector form: a 64-byte block as two 32-byte vectors. Only some
// x86 processors have AVX2, so its operations, and every kernel that uses
// them, are compiled for it between TYPOTRIP_AVX2_BEGIN and TYPOTRIP_AVX2_END
// (see each_form.h), and run only where widest_form() says so.
#ifndef TYPOTRIP_VECTORS_AVX2_H
#define TYPOTRIP_VECTORS_AVX2_H

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "vectors/vector_block.h"

namespace vectors {
// vectors.h, which includes this header first.
inline bool fast_bit_deposit();
inline bool byte_compress();
} // namespace vectors

// The functions defined in between are compiled for AVX2, and for POPCNT
// and BMI2, which every processor with AVX2 has: the kernels' population
// counts of masks want POPCNT (without it each is a call into the compiler's
// library), V::deposit BMI2's pdep, which it runs only where the processor
// runs it fast; the rest of the translation unit, the headers included
// before among it, is not.
#if defined(__clang__)
#define TYPOTRIP_AVX2_BEGIN                                                                                            \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,popcnt,bmi2\"))), apply_to = function)")
#define TYPOTRIP_AVX2_END _Pragma("clang attribute pop")
#else
#define TYPOTRIP_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,popcnt,bmi2\")")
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

    // Lane i takes lane i - 1; lane 0 is 0. Within each 128-bit half by
    // alignr, the byte that crosses a half brought in by a permute.
    TYPOTRIP_VECTOR_OP Block lanes_up1(const Block& b) { return lanes_up1_after(splat(0), b); }

    // The same, lane 0 taking the last lane of `before`.
    TYPOTRIP_VECTOR_OP Block lanes_up1_after(const Block& before, const Block& b) {
        const __m256i low_from = _mm256_permute2x128_si256(before.v[1], b.v[0], 0x21);
        const __m256i high_from = _mm256_permute2x128_si256(b.v[0], b.v[1], 0x21);
        return {{_mm256_alignr_epi8(b.v[0], low_from, 15), _mm256_alignr_epi8(b.v[1], high_from, 15)}};
    }

    // Lane i takes lane i + N; the last N lanes are 0.
    template <int N>
    TYPOTRIP_VECTOR_OP Block lanes_down(const Block& b) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i low_next = _mm256_permute2x128_si256(b.v[0], b.v[1], 0x21);
        const __m256i high_next = _mm256_permute2x128_si256(b.v[1], zero, 0x21);
        return {{_mm256_alignr_epi8(low_next, b.v[0], N), _mm256_alignr_epi8(high_next, b.v[1], N)}};
    }

    // Eight bytes at a time by pshufb, the shuffle of two groups from the
    // table in one 16-byte control; each group stored where its kept bytes go.
    TYPOTRIP_VECTOR_OP int store_compact(std::uint8_t* p, const Block& b, Mask keep) {
        const __m128i second_group = _mm_set_epi8(8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0);
        int n = 0;
        for (int half = 0; half < 4; ++half) {
            const __m128i bytes =
                half % 2 == 0 ? _mm256_castsi256_si128(b.v[half / 2]) : _mm256_extracti128_si256(b.v[half / 2], 1);
            const unsigned k0 = static_cast<unsigned>(keep >> (16 * half)) & 0xFF;
            const unsigned k1 = static_cast<unsigned>(keep >> (16 * half + 8)) & 0xFF;
            const __m128i control = _mm_add_epi8(
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(COMPACT_INDEX.index[k0])),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(COMPACT_INDEX.index[k1]))),
                second_group);
            const __m128i packed = _mm_shuffle_epi8(bytes, control);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p + n), packed);
            n += _mm_popcnt_u32(k0);
            _mm_storeh_pd(reinterpret_cast<double*>(p + n), _mm_castsi128_pd(packed));
            n += _mm_popcnt_u32(k1);
        }
        return n;
    }

    // Lanes 0xFF where the bit of m is set: byte i / 8 of m shuffled into
    // lane i, then its bit of each lane tested.
    TYPOTRIP_VECTOR_OP Block lanes_of(Mask m) {
        const __m256i bytes = _mm256_set1_epi64x(static_cast<long long>(m));
        const __m256i bits = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201u));
        const __m256i low = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, //
                                             2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i high = _mm256_add_epi8(low, _mm256_set1_epi8(4));
        return {{_mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(bytes, low), bits), bits),
                 _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(bytes, high), bits), bits)}};
    }

    // Eight bytes and their eight extra bytes at a time by pshufb, the
    // groups paired by one unpack of each 32-byte vector; each group stored
    // where its first byte goes. A group's bits of `after` are taken doubled:
    // eight times them is the offset of its row among the table's bytes,
    // which the address scales, and they count as many.
    TYPOTRIP_VECTOR_OP int store_expand(std::uint8_t* p, const Block& b, const Block& extra, Mask after) {
        std::uint8_t* to = p;
        for (int k = 0; k < VECTORS; ++k) {
            const __m256i pairs[2] = {_mm256_unpacklo_epi64(b.v[k], extra.v[k]),
                                      _mm256_unpackhi_epi64(b.v[k], extra.v[k])};
            for (int group = 4 * k; group < 4 * k + 4; ++group) {
                const __m256i& both = pairs[group % 2];
                const __m128i bytes = group % 4 < 2 ? _mm256_castsi256_si128(both) : _mm256_extracti128_si256(both, 1);
                const std::uint64_t doubled = (group == 0 ? after << 1 : after >> (8 * group - 1)) & 0x1FE;
                const __m128i control = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                    reinterpret_cast<const std::uint8_t*>(&EXPAND_INDEX) + doubled * 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, control));
                to += 8 + static_cast<unsigned>(std::popcount(doubled));
            }
        }
        return static_cast<int>(to - p);
    }

    // pdep where the processor runs it fast (see fast_bit_deposit).
    TYPOTRIP_VECTOR_OP Mask deposit(std::uint64_t bits, Mask mask) {
#if defined(__x86_64__)
        return fast_bit_deposit() ? _pdep_u64(bits, mask) : deposit_bits(bits, mask);
#else
        return deposit_bits(bits, mask); // pdep of 64 bits is an x86-64 instruction
#endif
    }

    // Lane i: table[b[i]], for lanes below 16 (pshufb).
    static constexpr bool BYTE_SHUFFLE = true;
    TYPOTRIP_VECTOR_OP Block lookup16(const std::uint8_t* table, const Block& b) {
        const __m256i t = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
        return {{_mm256_shuffle_epi8(t, b.v[0]), _mm256_shuffle_epi8(t, b.v[1])}};
    }

    // ---- Selecting lanes, compacting bits ----
    TYPOTRIP_VECTOR_OP Block select(const Block& lanes, const Block& a, const Block& b) {
        return {{_mm256_blendv_epi8(b.v[0], a.v[0], lanes.v[0]), _mm256_blendv_epi8(b.v[1], a.v[1], lanes.v[1])}};
    }

    // Where pext is fast, each group of eight bytes taken from its word by
    // the word of the kept lanes, and stored where its first kept byte goes;
    // the kept bytes of each group counted by a sum of the lanes' low bits.
    TYPOTRIP_VECTOR_OP int store_kept(std::uint8_t* p, const Block& b, const Block& kept, Mask keep) {
        return fast_bits() ? store_kept_asked<true>(p, b, kept, keep) : store_kept_asked<false>(p, b, kept, keep);
    }

    // store_kept for a caller that has asked fast_bits() already, FAST_BITS
    // its answer: nothing asked again.
    template <bool FAST_BITS>
    TYPOTRIP_VECTOR_OP int store_kept_asked(std::uint8_t* p, const Block& b, const Block& kept, Mask keep) {
#if defined(__x86_64__)
        if constexpr (FAST_BITS) {
            alignas(32) std::uint64_t words[BLOCK_BYTES / 8];
            alignas(32) std::uint64_t lanes[BLOCK_BYTES / 8];
            alignas(32) std::uint64_t counts[BLOCK_BYTES / 8];
            const __m256i one = _mm256_set1_epi8(1);
            const __m256i zero = _mm256_setzero_si256();
            for (int k = 0; k < VECTORS; ++k) {
                _mm256_store_si256(reinterpret_cast<__m256i*>(words + 4 * k), b.v[k]);
                _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 4 * k), kept.v[k]);
                _mm256_store_si256(reinterpret_cast<__m256i*>(counts + 4 * k),
                                   _mm256_sad_epu8(_mm256_and_si256(kept.v[k], one), zero));
            }
            // Read back as words: taken out of the vector registers one at a
            // time, they would cost two instructions more per group.
            asm("" : : "r"(words), "r"(lanes), "r"(counts) : "memory");
            std::uint64_t n = 0;
            for (int group = 0; group < 8; ++group) {
                const std::uint64_t packed = _pext_u64(words[group], lanes[group]);
                std::memcpy(p + n, &packed, sizeof packed);
                n += counts[group];
            }
            return static_cast<int>(n);
        }
#endif
        (void)kept; // pext of 64 bits is an x86-64 instruction
        return store_compact(p, b, keep);
    }

    // Whether extract and store_kept take BMI2's pext (see fast_bit_deposit:
    // the processors that run pdep slowly run pext slowly too).
    TYPOTRIP_VECTOR_OP bool fast_bits() { return fast_bit_deposit(); }

    TYPOTRIP_VECTOR_OP std::uint64_t extract(std::uint64_t bits, Mask mask) {
        return fast_bits() ? extract_asked<true>(bits, mask) : extract_asked<false>(bits, mask);
    }

    // extract for a caller that has asked fast_bits() already.
    template <bool FAST_BITS>
    TYPOTRIP_VECTOR_OP std::uint64_t extract_asked(std::uint64_t bits, Mask mask) {
#if defined(__x86_64__)
        if constexpr (FAST_BITS)
            return _pext_u64(bits, mask);
#endif
        return extract_bits(bits, mask);
    }

    TYPOTRIP_VECTOR_OP Mask eq_mask64(const Block& b, std::uint8_t byte) { return mask(eq(b, splat(byte))); }

    TYPOTRIP_VECTOR_OP Block bit_xor(const Block& a, const Block& b) {
        return {{_mm256_xor_si256(a.v[0], b.v[0]), _mm256_xor_si256(a.v[1], b.v[1])}};
    }

    // ---- Compacting by AVX-512's byte compress ----
    // Whether store_compact_asked<true> runs here: the processor has
    // AVX-512's byte compress on 32-byte vectors (see byte_compress).
    TYPOTRIP_VECTOR_OP bool fast_compress() { return byte_compress(); }

    // store_compact for a kernel that asked fast_compress(), FAST_COMPRESS
    // its answer: where true, each half compressed by vpcompressb into a
    // register and stored whole, the second where the first's kept bytes end.
    template <bool FAST_COMPRESS>
    TYPOTRIP_VECTOR_OP int store_compact_asked(std::uint8_t* p, const Block& b, Mask keep) {
#if defined(__x86_64__)
        if constexpr (FAST_COMPRESS) {
            const auto low_keep = static_cast<std::uint32_t>(keep);
            const auto high_keep = static_cast<std::uint32_t>(keep >> VECTOR_BYTES);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), compress_bytes(b.v[0], low_keep));
            const int n = _mm_popcnt_u32(low_keep);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + n), compress_bytes(b.v[1], high_keep));
            return static_cast<int>(_mm_popcnt_u64(keep));
        }
#endif
        return store_compact(p, b, keep);
    }

#if defined(__x86_64__)
#if defined(__clang__) || defined(__AVX512F__)
#define TYPOTRIP_K1_CLOBBER : "k1"
#else
#define TYPOTRIP_K1_CLOBBER
#endif
    // The bytes of v whose bit of keep is set, in order, the rest 0. The
    // instruction is AVX-512's, which this form is not compiled for, hence
    // written out. It takes the mask register k1, told as clobbered where
    // the compiler may use it; GCC compiling for AVX2 alone refuses k1 as a
    // clobber, and then holds nothing in it (nor does any call preserve it).
    TYPOTRIP_VECTOR_OP __m256i compress_bytes(__m256i v, std::uint32_t keep) {
        __m256i packed;
        asm("kmovd %[keep], %%k1\n\t"
            "vpcompressb %[v], %[packed]%{%%k1%}%{z%}"
            : [packed] "=x"(packed)
            : [v] "x"(v), [keep] "r"(keep)TYPOTRIP_K1_CLOBBER);
        return packed;
    }
#endif

    // deposit for a caller that has asked fast_bits() already, FAST_BITS
    // its answer.
    template <bool FAST_BITS>
    TYPOTRIP_VECTOR_OP Mask deposit_asked(std::uint64_t bits, Mask mask) {
#if defined(__x86_64__)
        if constexpr (FAST_BITS)
            return _pdep_u64(bits, mask);
#endif
        return deposit_bits(bits, mask);
    }
};

TYPOTRIP_AVX2_END

} // namespace vectors

#endif
