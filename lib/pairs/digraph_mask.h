// Where digraphs begin in an ASCII rendering: bit i of a mask is set when
// bytes i and i + 1 form one of the six digraphs. Overlapping digraphs
// ("---", "<\">") all count, as in a backward log.
//
// Every digraph's first byte has exactly one second byte that completes it,
// so one look-up by the first byte decides a pair (DIGRAPH_STARTS). Four
// digraphs are a byte doubled ("--", "==", "``", "''") and two are mixed
// ("<\"", "\">"): the comparisons of digraph_mask_kernel.h, which finds them
// a block at a time in each vector form, rest on that.
#ifndef TYPOTRIP_DIGRAPH_MASK_H
#define TYPOTRIP_DIGRAPH_MASK_H

#include <cstdint>

#include "pairs/typo_pairs.h"
#include "vectors/vectors.h"

namespace typo_pairs {

// True when a and b, in this order, form a digraph.
constexpr bool is_digraph(std::uint8_t a, std::uint8_t b) { return DIGRAPH_STARTS.second[a] == b; }

// The three bytes of the character whose digraph begins with `first`, the
// first in the high bits; for a byte that begins a digraph.
constexpr std::uint32_t character_of_digraph(std::uint8_t first) {
    return pair_character(DIGRAPH_STARTS.character_last[first]);
}

// The positions a mask covers.
inline constexpr int DIGRAPH_MASK_SPAN = vectors::BLOCK_BYTES;

// Bit i set where p[i], p[i + 1] form a digraph, for i < count <= 64; reads
// p[0..count] (one byte past the positions).
inline std::uint64_t digraph_mask_bytewise(const std::uint8_t* p, int count) {
    std::uint64_t mask = 0;
    for (int i = 0; i < count; ++i)
        mask |= static_cast<std::uint64_t>(is_digraph(p[i], p[i + 1])) << i;
    return mask;
}

// Byte values the block comparisons use; the pair table must match them.
inline constexpr std::uint8_t DIGRAPH_DASH = '-', DIGRAPH_EQUALS = '=', DIGRAPH_GRAVE = '`', DIGRAPH_APOSTROPHE = '\'',
                              DIGRAPH_LESS = '<', DIGRAPH_QUOTE = '"', DIGRAPH_GREATER = '>';
// '-' and '=' differ only in this bit, so one comparison after setting it finds both.
inline constexpr std::uint8_t DIGRAPH_DASH_EQUALS_BIT = 0x10;
static_assert((DIGRAPH_DASH | DIGRAPH_DASH_EQUALS_BIT) == DIGRAPH_EQUALS);
static_assert(DIGRAPH_REGISTERS[0] == DIGRAPH_DASH * 0x101 && DIGRAPH_REGISTERS[1] == DIGRAPH_EQUALS * 0x101 &&
              DIGRAPH_REGISTERS[2] == DIGRAPH_GRAVE * 0x101 && DIGRAPH_REGISTERS[3] == DIGRAPH_APOSTROPHE * 0x101 &&
              DIGRAPH_REGISTERS[4] == (DIGRAPH_LESS << 8 | DIGRAPH_QUOTE) &&
              DIGRAPH_REGISTERS[5] == (DIGRAPH_QUOTE << 8 | DIGRAPH_GREATER));

} // namespace typo_pairs

#endif
