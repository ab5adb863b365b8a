// Finding the bytes that can begin one of the six characters: every character
// of the pair table starts with the lead byte E2, so whatever lies between two
// lead bytes is taken over unchanged by the rendering, and a scan for E2 is all
// that a renderer needs to step over it. At a lead byte, one look-up by the
// third byte says which character, if any, it begins.
#ifndef TYPOTRIP_LEAD_BYTE_SCAN_H
#define TYPOTRIP_LEAD_BYTE_SCAN_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "typo_pairs.h"

namespace typo_pairs {

// Each scan returns the first lead byte in [from, end), or end, and reads
// nothing outside the range.

// Any machine: the C library's search, which is tuned for it.
inline const std::uint8_t* find_lead_byte_portable(const std::uint8_t* from, const std::uint8_t* end) {
    if (from == end)
        return end; // an empty range may have no address at all
    const void* found = std::memchr(from, PAIR_LEAD_BYTE, static_cast<std::size_t>(end - from));
    return found != nullptr ? static_cast<const std::uint8_t*>(found) : end;
}

#if defined(__SSE2__)
// Sixteen bytes a vector, four vectors a block: one test per block, and the
// exact place only for the block that holds a lead byte. Inline, unlike the C
// library's search, so that the short runs of prose cost no call.
inline const std::uint8_t* find_lead_byte_sse2(const std::uint8_t* from, const std::uint8_t* end) {
    constexpr std::ptrdiff_t VECTOR = 16;
    constexpr std::ptrdiff_t BLOCK = 4 * VECTOR;
    const __m128i lead = _mm_set1_epi8(static_cast<char>(PAIR_LEAD_BYTE));
    auto leads_in = [lead](const std::uint8_t* at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), lead);
    };
    // One bit per byte of the vector, the first byte in bit 0.
    auto bits = [](__m128i found) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(found)));
    };

    while (end - from >= BLOCK) {
        const __m128i a = leads_in(from);
        const __m128i b = leads_in(from + VECTOR);
        const __m128i c = leads_in(from + 2 * VECTOR);
        const __m128i d = leads_in(from + 3 * VECTOR);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            const std::uint64_t found = bits(a) | bits(b) << VECTOR | bits(c) << 2 * VECTOR | bits(d) << 3 * VECTOR;
            return from + std::countr_zero(found);
        }
        from += BLOCK;
    }
    while (end - from >= VECTOR) {
        if (const std::uint64_t found = bits(leads_in(from)); found != 0)
            return from + std::countr_zero(found);
        from += VECTOR;
    }
    while (from != end && *from != PAIR_LEAD_BYTE)
        ++from;
    return from;
}
#endif

// The scan the renderers use: SSE2 where the machine has it (every x86-64
// does), else the portable one.
inline const std::uint8_t* find_lead_byte(const std::uint8_t* from, const std::uint8_t* end) {
#if defined(__SSE2__)
    return find_lead_byte_sse2(from, end);
#else
    return find_lead_byte_portable(from, end);
#endif
}

namespace detail {

inline constexpr std::size_t BYTE_VALUES = 256;

constexpr std::array<const TypoPair*, BYTE_VALUES> pairs_by_last_byte() {
    std::array<const TypoPair*, BYTE_VALUES> pairs{};
    for (unsigned last = 0; last < pairs.size(); ++last)
        pairs[last] = pair_of_character(pair_character(static_cast<std::uint8_t>(last)));
    return pairs;
}

inline constexpr std::array<const TypoPair*, BYTE_VALUES> PAIRS_BY_LAST_BYTE = pairs_by_last_byte();

} // namespace detail

// The pair whose character is E2 80 followed by `last`, or nullptr: the same
// answer as pair_of_character, by one look-up.
inline const TypoPair* pair_ending_with(std::uint8_t last) { return detail::PAIRS_BY_LAST_BYTE[last]; }

static_assert(detail::PAIRS_BY_LAST_BYTE[0x93] == &PAIR_TABLE[0]);
static_assert(detail::PAIRS_BY_LAST_BYTE[0x9D] == &PAIR_TABLE[5]);
static_assert(detail::PAIRS_BY_LAST_BYTE[0xA6] == nullptr);

} // namespace typo_pairs

#endif
