// What every vector form shares: the size of a block and its masks.
#ifndef TYPOTRIP_VECTORS_VECTOR_BLOCK_H
#define TYPOTRIP_VECTORS_VECTOR_BLOCK_H

#include <cstddef>
#include <cstdint>

namespace vectors {

// Bytes of one block: what every form loads, compares and stores at once.
inline constexpr std::size_t BLOCK_BYTES = 64;

// One bit per byte of a block, byte i at bit i: |, &, ~, << and >> combine
// masks, std::countr_zero finds the first byte.
using Mask = std::uint64_t;

// By the 8-bit mask of the bytes of an 8-byte group that are kept: the
// places of the kept bytes, in order, then zeros. The shuffle of
// store_compact in every form.
struct CompactIndex {
    std::uint8_t index[256][8];
};
inline constexpr CompactIndex COMPACT_INDEX = [] {
    CompactIndex table{};
    for (unsigned keep = 0; keep < 256; ++keep) {
        int n = 0;
        for (std::uint8_t i = 0; i < 8; ++i)
            if ((keep >> i & 1) != 0)
                table.index[keep][n++] = i;
    }
    return table;
}();
static_assert(COMPACT_INDEX.index[0xA6][0] == 1 && COMPACT_INDEX.index[0xA6][3] == 7 && COMPACT_INDEX.index[0xA6][4] == 0);

// The kept bytes of bytes[0..64) (bit i of keep for byte i), in order, from
// `to` on; writes to[0..64) and returns how many are kept. Eight bytes
// stored for every group of eight, at the place its first kept byte goes.
inline int store_compact_bytewise(std::uint8_t* to, const std::uint8_t* bytes, Mask keep) {
    int n = 0;
    for (int group = 0; group < 8; ++group) {
        const unsigned k = static_cast<unsigned>(keep >> (8 * group)) & 0xFF;
        const std::uint8_t* index = COMPACT_INDEX.index[k];
        const std::uint8_t* from = bytes + 8 * group;
        for (int i = 0; i < 8; ++i)
            to[n + i] = from[index[i]];
        n += __builtin_popcount(k);
    }
    return n;
}

} // namespace vectors

// A form's operations are inlined wherever they are used, which a compiler
// allows only in code compiled for the form's instructions: using one
// outside its form's kernels is an error at compile time, not a call into
// instructions the processor may lack.
#define TYPOTRIP_VECTOR_OP [[gnu::always_inline]] static inline

#endif
