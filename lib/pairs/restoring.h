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
