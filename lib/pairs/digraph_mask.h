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
// The digraphs by the low four bits of their first byte, for a look-up of
// 16 entries: a byte x begins a digraph where (x | raise[x & 15]) equals
// first[x & 15], and its second byte is then x ^ to_second[x & 15]. The two
// dashes share their low bits and are told apart by the bit that raise sets
// (both are doubled: to_second 0); no other byte has first[] at its low
// bits.
struct DigraphByLowBits {
    std::uint8_t first[16];
    std::uint8_t raise[16];
    std::uint8_t to_second[16];
};
inline constexpr DigraphByLowBits DIGRAPH_BY_LOW_BITS = [] {
    DigraphByLowBits table{};
    for (std::size_t low = 0; low < 16; ++low)
        table.first[low] = low == 0 ? 1 : 0; // other low bits: no byte of this entry matches
    for (std::size_t x = 0; x < 256; ++x) {
        const std::uint16_t second = DIGRAPH_STARTS.second[x];
        if (second == NO_SECOND_BYTE)
            continue;
        const std::size_t low = x & 15;
        table.raise[low] = low == (DIGRAPH_EQUALS & 15) ? DIGRAPH_DASH_EQUALS_BIT : 0;
        table.first[low] = static_cast<std::uint8_t>(x | table.raise[low]);
        table.to_second[low] = static_cast<std::uint8_t>(x ^ second);
    }
    return table;
}();
// Exactly the digraphs, for every pair of bytes.
static_assert([] {
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            const int low = x & 15;
            const bool found = (x | DIGRAPH_BY_LOW_BITS.raise[low]) == DIGRAPH_BY_LOW_BITS.first[low] &&
                               y == (x ^ DIGRAPH_BY_LOW_BITS.to_second[low]);
            if (found != is_digraph(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)))
                return false;
        }
    return true;
}());

static_assert(DIGRAPH_REGISTERS[0] == DIGRAPH_DASH * 0x101 && DIGRAPH_REGISTERS[1] == DIGRAPH_EQUALS * 0x101 &&
              DIGRAPH_REGISTERS[2] == DIGRAPH_GRAVE * 0x101 && DIGRAPH_REGISTERS[3] == DIGRAPH_APOSTROPHE * 0x101 &&
              DIGRAPH_REGISTERS[4] == (DIGRAPH_LESS << 8 | DIGRAPH_QUOTE) &&
              DIGRAPH_REGISTERS[5] == (DIGRAPH_QUOTE << 8 | DIGRAPH_GREATER));

} // namespace typo_pairs

#endif
