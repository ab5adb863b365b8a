// What typo-restore and typo-unpack share to restore a text a block at a
// time: the choice log read as bits, and a block of 64 positions whose chosen
// digraphs become their characters in one piece (restoring_kernel.h, compiled
// once per vector form with the kernels that include it).
#ifndef TYPOTRIP_RESTORING_H
#define TYPOTRIP_RESTORING_H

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

// Blocks with at most this many chosen digraphs are restored one character
// at a time (on prose, where they are far apart, that is the cheaper way).
inline constexpr int STEPWISE_MAX = 2;

} // namespace typo_pairs

#endif
