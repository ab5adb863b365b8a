// What every vector form shares: the size of a block and its masks.
#ifndef TYPOTRIP_VECTORS_VECTOR_BLOCK_H
#define TYPOTRIP_VECTORS_VECTOR_BLOCK_H

#include <bit>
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
static_assert(COMPACT_INDEX.index[0xA6][0] == 1 && COMPACT_INDEX.index[0xA6][3] == 7 &&
              COMPACT_INDEX.index[0xA6][4] == 0);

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

// By the 8-bit mask of the bytes of an 8-byte group after which a byte is
// put in: for a group's bytes in places 0-7 and the bytes put in at 8-15
// (the one after byte i at 8 + i), their places in order; then zeros. The
// shuffle of store_expand in every form.
struct ExpandIndex {
    std::uint8_t index[256][16];
};
inline constexpr ExpandIndex EXPAND_INDEX = [] {
    ExpandIndex table{};
    for (unsigned after = 0; after < 256; ++after) {
        int n = 0;
        for (std::uint8_t i = 0; i < 8; ++i) {
            table.index[after][n++] = i;
            if ((after >> i & 1) != 0)
                table.index[after][n++] = static_cast<std::uint8_t>(8 + i);
        }
    }
    return table;
}();
static_assert(EXPAND_INDEX.index[0x02][1] == 1 && EXPAND_INDEX.index[0x02][2] == 9 && EXPAND_INDEX.index[0x02][3] == 2);

// The bytes of bytes[0..64) in order, each followed by the byte of extra[]
// in its place where its bit of `after` is set, from `to` on; returns how
// many. Writes 16 bytes for every group of eight, at the place its first
// byte goes: to[0..128) at most.
inline int store_expand_bytewise(std::uint8_t* to, const std::uint8_t* bytes, const std::uint8_t* extra, Mask after) {
    int n = 0;
    for (int group = 0; group < 8; ++group) {
        const unsigned k = static_cast<unsigned>(after >> (8 * group)) & 0xFF;
        std::uint8_t from[16];
        for (int i = 0; i < 8; ++i) {
            from[i] = bytes[8 * group + i];
            from[8 + i] = extra[8 * group + i];
        }
        for (int i = 0; i < 16; ++i)
            to[n + i] = from[EXPAND_INDEX.index[k][i]];
        n += 8 + __builtin_popcount(k);
    }
    return n;
}

// The low bits of `bits` placed, in order, on the set bits of `mask` (what
// BMI2's pdep does): one step per set bit of mask up to the last bit placed,
// without a branch in the step.
constexpr Mask deposit_bits(std::uint64_t bits, Mask mask) {
    Mask placed = 0;
    for (; bits != 0; bits >>= 1, mask &= mask - 1)
        placed |= mask & (~mask + 1) & (~(bits & 1) + 1);
    return placed;
}
static_assert(deposit_bits(0b101, 0b11010) == 0b10010);

// The bits of `bits` on the set bits of `mask`, in order, as the low bits
// of the result (what BMI2's pext does): one step per set bit of mask.
constexpr std::uint64_t extract_bits(std::uint64_t bits, Mask mask) {
    std::uint64_t extracted = 0;
    for (int k = 0; mask != 0; ++k, mask &= mask - 1)
        extracted |= std::uint64_t{(bits & mask & (~mask + 1)) != 0} << k;
    return extracted;
}
static_assert(extract_bits(0b10010, 0b11010) == 0b101);

// The eight bits of a byte of a mask spread over eight bytes, 0xFF for a set
// bit, bit i in byte i (the low byte of the word first).
constexpr std::uint64_t spread_bits(unsigned bits) {
    // The byte in every byte, of which byte i keeps bit i alone; adding 0x7F
    // to each (no byte carries) sets its high bit where that bit is set.
    const std::uint64_t own_bit = (std::uint64_t{bits & 0xFF} * 0x0101010101010101u) & 0x8040201008040201u;
    return (((own_bit + 0x7F7F7F7F7F7F7F7Fu) & 0x8080808080808080u) >> 7) * 0xFF;
}
static_assert([] {
    for (unsigned bits = 0; bits < 256; ++bits)
        for (int i = 0; i < 8; ++i)
            if ((spread_bits(bits) >> (8 * i) & 0xFF) != ((bits >> i & 1) != 0 ? 0xFFu : 0u))
                return false;
    return true;
}());

// The places of the set bits of `bits`, in order, each plus `base`, stored
// at noted[0..popcount(bits)). Where bits has at most NOTED set (where they
// are sparse, most masks), in NOTED steps without a branch on the mask: the
// slots past its last bit take what comes (noted[0..NOTED) is written). The
// top bit keeps each count from 64, so that the compiler has no case of it
// to branch on. Inlined, so that it is compiled for the kernel it is in.
template <int NOTED>
[[gnu::always_inline]] inline void note_bits(std::uint16_t* noted, Mask bits, std::uint16_t base) {
    if (std::popcount(bits) > NOTED) [[unlikely]] {
        for (; bits != 0; bits &= bits - 1)
            *noted++ = static_cast<std::uint16_t>(base + std::countr_zero(bits));
        return;
    }
    for (int i = 0; i < NOTED; ++i, bits &= bits - 1)
        noted[i] = static_cast<std::uint16_t>(base + std::countr_zero(bits | Mask{1} << (BLOCK_BYTES - 1)));
}

} // namespace vectors

// A form's operations are inlined wherever they are used, which a compiler
// allows only in code compiled for the form's instructions: using one
// outside its form's kernels is an error at compile time, not a call into
// instructions the processor may lack.
#define TYPOTRIP_VECTOR_OP [[gnu::always_inline]] static inline

// The operations of vectors.h's list that a form without BMI2's pext and
// pdep or AVX-512's byte compress does by loops and its store_compact: each
// `_asked` one is the plain one, and the checks answer no. Written into the
// struct of each such form, inside its target region, once for all of them.
#define TYPOTRIP_PLAIN_BIT_OPERATIONS                                                                                  \
    TYPOTRIP_VECTOR_OP int store_kept(std::uint8_t* p, const Block& b, const Block&, Mask keep) {                      \
        return store_compact(p, b, keep);                                                                              \
    }                                                                                                                  \
    template <bool FAST_BITS>                                                                                          \
    TYPOTRIP_VECTOR_OP int store_kept_asked(std::uint8_t* p, const Block& b, const Block& kept, Mask keep) {           \
        return store_kept(p, b, kept, keep);                                                                           \
    }                                                                                                                  \
    TYPOTRIP_VECTOR_OP bool fast_bits() { return false; }                                                              \
    TYPOTRIP_VECTOR_OP std::uint64_t extract(std::uint64_t bits, Mask mask) { return extract_bits(bits, mask); }       \
    template <bool FAST_BITS>                                                                                          \
    TYPOTRIP_VECTOR_OP std::uint64_t extract_asked(std::uint64_t bits, Mask mask) {                                    \
        return extract_bits(bits, mask);                                                                               \
    }                                                                                                                  \
    TYPOTRIP_VECTOR_OP Mask deposit(std::uint64_t bits, Mask mask) { return deposit_bits(bits, mask); }                \
    template <bool FAST_BITS>                                                                                          \
    TYPOTRIP_VECTOR_OP Mask deposit_asked(std::uint64_t bits, Mask mask) {                                             \
        return deposit(bits, mask);                                                                                    \
    }                                                                                                                  \
    TYPOTRIP_VECTOR_OP bool fast_compress() { return false; }                                                          \
    template <bool FAST_COMPRESS>                                                                                      \
    TYPOTRIP_VECTOR_OP int store_compact_asked(std::uint8_t* p, const Block& b, Mask keep) {                           \
        return store_compact(p, b, keep);                                                                              \
    }

#endif
