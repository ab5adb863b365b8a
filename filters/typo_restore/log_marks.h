// Where a backward log marks a digraph: the entries equal to '1' among 64
// consecutive entries, as one bit mask (bit i for entry i).
//
// Two scanners with the same interface: one with SSE2, which every x86-64
// machine has, and a portable one that works on eight entries per 64-bit word.
#ifndef TYPOTRIP_LOG_MARKS_H
#define TYPOTRIP_LOG_MARKS_H

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace typo_restore {

// Log entry that marks a digraph (backward log) or chooses its replacement
// (choice log). Every other value means no.
inline constexpr std::uint8_t LOG_CHOSEN = '1';

// Entries covered by one mask.
inline constexpr std::uint32_t MARK_SPAN = 64;

// Bit i set where entry i of p[0..count) is '1'; count <= MARK_SPAN. For the
// end of a window, where a full span would read past it.
inline std::uint64_t marks_bytewise(const std::uint8_t* p, std::uint32_t count) {
    std::uint64_t marks = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        marks |= static_cast<std::uint64_t>(p[i] == LOG_CHOSEN) << i;
    return marks;
}

struct PortableMarks {
    static constexpr std::uint32_t WORD_BYTES = 8;
    static constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u; // 1 in each byte
    static constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Fu;   // bits 0-6 of each byte
    static constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;  // bit 7 of each byte
    // Multiplying the bits 0, 8, ..., 56 by this gathers them into bits 56 to
    // 63 in byte order; no two partial products meet, so nothing carries.
    static constexpr std::uint64_t GATHER = 0x0102040810204080u;
    static constexpr int GATHERED_SHIFT = 56;

    // One bit per byte of the word that equals '1', byte 0 at bit 0.
    static std::uint64_t word_marks(std::uint64_t word) {
        const std::uint64_t x = word ^ (EVERY_BYTE * LOG_CHOSEN); // 0 exactly where the byte is '1'
        // Bit 7 of each byte of `nonzero` is set where that byte of x is not
        // 0; the sum stays inside its byte, so the test is exact.
        const std::uint64_t nonzero = ((x & LOW_BITS) + LOW_BITS) | x;
        const std::uint64_t zero = ~nonzero & HIGH_BITS;
        return ((zero >> 7) * GATHER) >> GATHERED_SHIFT;
    }

    static std::uint64_t marks(const std::uint8_t* p) {
        if constexpr (std::endian::native != std::endian::little) {
            return marks_bytewise(p, MARK_SPAN);
        } else {
            std::uint64_t marks = 0;
            for (std::uint32_t k = 0; k < MARK_SPAN / WORD_BYTES; ++k) {
                std::uint64_t word;
                std::memcpy(&word, p + k * WORD_BYTES, WORD_BYTES);
                marks |= word_marks(word) << (k * WORD_BYTES);
            }
            return marks;
        }
    }
};

#if defined(__SSE2__)
struct Sse2Marks {
    static constexpr std::uint32_t VECTOR_BYTES = 16;
    static_assert(MARK_SPAN == 4 * VECTOR_BYTES);

    static std::uint64_t marks(const std::uint8_t* p) {
        const __m128i chosen = _mm_set1_epi8(static_cast<char>(LOG_CHOSEN));
        auto equal = [&](std::uint32_t k) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * VECTOR_BYTES)), chosen);
        };
        const __m128i a = equal(0), b = equal(1), c = equal(2), d = equal(3);
        // Most spans of a real text hold no mark: one test decides that.
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0)
            return 0;
        auto bits = [](__m128i v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v))); };
        return bits(a) | bits(b) << VECTOR_BYTES | bits(c) << (2 * VECTOR_BYTES) | bits(d) << (3 * VECTOR_BYTES);
    }
};
#endif

} // namespace typo_restore

#endif
