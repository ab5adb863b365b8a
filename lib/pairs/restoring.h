// What typo-restore and typo-unpack share to restore a text a block at a
// time: the choice log read as bits, and a block of 64 positions whose chosen
// digraphs become their characters in one piece (restoring_kernel.h, compiled
// once per vector form with the kernels that include it).
#ifndef TYPOTRIP_RESTORING_H
#define TYPOTRIP_RESTORING_H

#include <bit>
#include <cstdint>

#include "pairs/typo_pairs.h"
#include "vectors/vectors.h"

namespace typo_pairs {

constexpr std::uint64_t low_bits(int n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// Bit i set where entry i of p[0..count) is '1', for count < 64: the end
// of a window, where a whole block would read past it.
inline std::uint64_t choices_bytewise(const std::uint8_t* p, std::uint32_t count) {
    std::uint64_t chosen = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        chosen |= static_cast<std::uint64_t>(p[i] == LOG_ONE) << i;
    return chosen;
}

// Room a block restored in one piece may use in the output window: 64
// bytes, 32 characters' third bytes, and the 16 bytes of the last store.
inline constexpr std::uint32_t EXPAND_ROOM = 2 * vectors::BLOCK_BYTES;

// The last byte of a digraph's character by its second byte s, for a
// look-up of 16 entries: last[s & 15], with the bits of flip changed where
// s has bit 4 set. No two digraphs share a second byte; the two dashes'
// share their low bits and differ in bit 4.
struct CharacterBySecond {
    std::uint8_t last[16];
    std::uint8_t flip;
    bool fits; // no two second bytes ask for different entries
};
inline constexpr CharacterBySecond CHARACTER_BY_SECOND = [] {
    CharacterBySecond table{};
    table.fits = true;
    bool set[16] = {};
    bool flip_set = false;
    for (const TypoPair& pair : PAIR_TABLE) // a flip from the first two that share their low bits
        for (const TypoPair& other : PAIR_TABLE)
            if (!flip_set && (pair.digraph[1] ^ other.digraph[1]) == 0x10) {
                table.flip = static_cast<std::uint8_t>(character_last_byte(pair) ^ character_last_byte(other));
                flip_set = true;
            }
    for (const TypoPair& pair : PAIR_TABLE) {
        const std::uint8_t second = pair.digraph[1];
        const auto last =
            static_cast<std::uint8_t>(character_last_byte(pair) ^ ((second & 0x10) != 0 ? table.flip : 0));
        const int low = second & 15;
        table.fits = table.fits && (!set[low] || table.last[low] == last);
        table.last[low] = last;
        set[low] = true;
    }
    return table;
}();
constexpr std::uint8_t character_last_by_second(std::uint8_t second) {
    return static_cast<std::uint8_t>(CHARACTER_BY_SECOND.last[second & 15] ^
                                     ((second & 0x10) != 0 ? CHARACTER_BY_SECOND.flip : 0));
}
static_assert(CHARACTER_BY_SECOND.fits && [] {
    for (const TypoPair& pair : PAIR_TABLE)
        if (character_last_by_second(pair.digraph[1]) != character_last_byte(pair))
            return false;
    return true;
}());

// A block with at most FEW_MAX digraphs replaced, none at its last position
// and no two side by side, is restored by stores alone (restore_few): it
// reads FEW_READ bytes of text and may store FEW_ROOM bytes into the output
// window, the 64 positions, the characters and the 64 bytes stored after
// each character.
inline constexpr int FEW_MAX = 8;
inline constexpr std::uint32_t FEW_READ = 2 * vectors::BLOCK_BYTES + 2;
inline constexpr std::uint32_t FEW_ROOM = 2 * vectors::BLOCK_BYTES + FEW_MAX;

// True for the digraphs to replace in a block (bit i for the one at
// position i) that restore_few takes.
constexpr bool few_in_block(std::uint64_t places) {
    return std::popcount(places) <= FEW_MAX && ((places & places << 1) | places >> (vectors::BLOCK_BYTES - 1)) == 0;
}

// Blocks with at most this many chosen digraphs are restored one character
// at a time (on prose, where they are far apart, that is the cheaper way).
inline constexpr int STEPWISE_MAX = 2;

} // namespace typo_pairs

#endif
