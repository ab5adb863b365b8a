// Where digraphs begin in an ASCII rendering: bit i of a mask is set when
// bytes i and i + 1 form one of the six digraphs. Overlapping digraphs
// ("---", "<\">") all count, as in a backward log.
//
// Every digraph's first byte has exactly one second byte that completes it,
// so one look-up by the first byte decides a pair. Four digraphs are a byte
// doubled ("--", "==", "``", "''") and two are mixed ("<\"", "\">").
#ifndef TYPOTRIP_DIGRAPH_MASK_H
#define TYPOTRIP_DIGRAPH_MASK_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "typo_pairs.h"

namespace typo_pairs {

// The byte that completes a digraph begun by each byte value, or
// DIGRAPH_NO_SECOND, which no byte equals.
inline constexpr std::uint16_t DIGRAPH_NO_SECOND = 0x100;

inline constexpr std::array<std::uint16_t, 256> DIGRAPH_SECOND = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::uint16_t& entry : table)
        entry = DIGRAPH_NO_SECOND;
    for (const TypoPair& pair : PAIR_TABLE)
        table[pair.digraph[0]] = pair.digraph[1];
    return table;
}();

// The pair whose digraph begins with each byte value, or nullptr.
inline constexpr std::array<const TypoPair*, 256> DIGRAPH_PAIR = [] {
    std::array<const TypoPair*, 256> table{};
    for (const TypoPair& pair : PAIR_TABLE)
        table[pair.digraph[0]] = &pair;
    return table;
}();

// True when a and b, in this order, form a digraph.
constexpr bool is_digraph(std::uint8_t a, std::uint8_t b) { return DIGRAPH_SECOND[a] == b; }

// The positions a mask covers.
inline constexpr int DIGRAPH_MASK_SPAN = 64;

// Bit i set where p[i], p[i + 1] form a digraph, for i < count <= 64; reads
// p[0..count] (one byte past the positions).
inline std::uint64_t digraph_mask_bytewise(const std::uint8_t* p, int count) {
    std::uint64_t mask = 0;
    for (int i = 0; i < count; ++i)
        mask |= static_cast<std::uint64_t>(is_digraph(p[i], p[i + 1])) << i;
    return mask;
}

// Any machine: 64 positions, one look-up each.
inline std::uint64_t digraph_mask64_portable(const std::uint8_t* p) {
    return digraph_mask_bytewise(p, DIGRAPH_MASK_SPAN);
}

namespace detail {
// Byte values the vector forms compare with; the pair table must match them.
inline constexpr std::uint8_t DASH = '-', EQUALS = '=', GRAVE = '`', APOSTROPHE = '\'', LESS = '<', QUOTE = '"',
                              GREATER = '>';
// '-' and '=' differ only in this bit, so one comparison after setting it finds both.
inline constexpr std::uint8_t DASH_EQUALS_BIT = 0x10;
static_assert((DASH | DASH_EQUALS_BIT) == EQUALS);
static_assert(digraph_register(PAIR_TABLE[0]) == DASH * 0x101 && digraph_register(PAIR_TABLE[1]) == EQUALS * 0x101 &&
              digraph_register(PAIR_TABLE[2]) == GRAVE * 0x101 &&
              digraph_register(PAIR_TABLE[3]) == APOSTROPHE * 0x101 &&
              digraph_register(PAIR_TABLE[4]) == (LESS << 8 | QUOTE) &&
              digraph_register(PAIR_TABLE[5]) == (QUOTE << 8 | GREATER));
} // namespace detail

#if defined(__SSE2__)
// Four vectors of sixteen positions; reads p[0..64].
inline std::uint64_t digraph_mask64_sse2(const std::uint8_t* p) {
    using namespace detail;
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
        const __m128i doubled_kind =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(a, _mm_set1_epi8(DASH_EQUALS_BIT)), _mm_set1_epi8(EQUALS)),
                         _mm_or_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(GRAVE)),
                                      _mm_cmpeq_epi8(a, _mm_set1_epi8(APOSTROPHE))));
        __m128i marks = _mm_and_si128(doubled_kind, _mm_cmpeq_epi8(a, b));
        marks = _mm_or_si128(marks, _mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(LESS)),
                                                  _mm_cmpeq_epi8(b, _mm_set1_epi8(QUOTE))));
        marks = _mm_or_si128(marks, _mm_and_si128(_mm_cmpeq_epi8(a, _mm_set1_epi8(QUOTE)),
                                                  _mm_cmpeq_epi8(b, _mm_set1_epi8(GREATER))));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(marks))) << (16 * k);
    }
    return mask;
}

// Two vectors of thirty-two positions; reads p[0..64]. Only for callers that
// are compiled for AVX2 themselves or have checked the processor.
__attribute__((target("avx2"))) inline std::uint64_t digraph_mask64_avx2(const std::uint8_t* p) {
    using namespace detail;
    std::uint64_t mask = 0;
    for (int k = 0; k < 2; ++k) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k + 1));
        const __m256i doubled_kind = _mm256_or_si256(
            _mm256_cmpeq_epi8(_mm256_or_si256(a, _mm256_set1_epi8(DASH_EQUALS_BIT)), _mm256_set1_epi8(EQUALS)),
            _mm256_or_si256(_mm256_cmpeq_epi8(a, _mm256_set1_epi8(GRAVE)),
                            _mm256_cmpeq_epi8(a, _mm256_set1_epi8(APOSTROPHE))));
        __m256i marks = _mm256_and_si256(doubled_kind, _mm256_cmpeq_epi8(a, b));
        marks = _mm256_or_si256(marks, _mm256_and_si256(_mm256_cmpeq_epi8(a, _mm256_set1_epi8(LESS)),
                                                        _mm256_cmpeq_epi8(b, _mm256_set1_epi8(QUOTE))));
        marks = _mm256_or_si256(marks, _mm256_and_si256(_mm256_cmpeq_epi8(a, _mm256_set1_epi8(QUOTE)),
                                                        _mm256_cmpeq_epi8(b, _mm256_set1_epi8(GREATER))));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(marks))) << (32 * k);
    }
    return mask;
}
#endif

// The form for code that is compiled for the baseline of its machine.
inline std::uint64_t digraph_mask64(const std::uint8_t* p) {
#if defined(__SSE2__)
    return digraph_mask64_sse2(p);
#else
    return digraph_mask64_portable(p);
#endif
}

// The digraph occurrences among bytes[0..n): positions i < n - 1 where
// bytes[i] and bytes[i + 1] form a digraph. Reads nothing outside the range.
inline std::uint64_t count_digraphs(const std::uint8_t* bytes, std::size_t n) {
    std::uint64_t count = 0;
    for (; n > DIGRAPH_MASK_SPAN; n -= DIGRAPH_MASK_SPAN, bytes += DIGRAPH_MASK_SPAN)
        count += static_cast<unsigned>(std::popcount(digraph_mask64(bytes)));
    if (n > 1)
        count += static_cast<unsigned>(std::popcount(digraph_mask_bytewise(bytes, static_cast<int>(n - 1))));
    return count;
}

} // namespace typo_pairs

#endif
