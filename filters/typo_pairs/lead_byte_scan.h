// Every character of the pair table starts with the lead byte E2, so whatever
// lies between two lead bytes is taken over unchanged by the rendering, and a
// scan for E2 (find_lead_byte in rendering_kernel.h) is all that a renderer
// needs to step over it. At a lead byte, one look-up by the third byte says
// which character, if any, it begins: this header.
#ifndef TYPOTRIP_LEAD_BYTE_SCAN_H
#define TYPOTRIP_LEAD_BYTE_SCAN_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "typo_pairs.h"

namespace typo_pairs {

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
