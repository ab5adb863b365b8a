// The portable vector form: a 64-byte block as eight 64-bit words, with the
// tests for equal bytes done inside each word (no instruction set needed).
// Byte i of a block is byte i % 8 of word i / 8 counted from the low end,
// whatever the machine's byte order, so the masks are the same everywhere.
#ifndef TYPOTRIP_VECTORS_PORTABLE_H
#define TYPOTRIP_VECTORS_PORTABLE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vectors/vector_block.h"

namespace vectors {

struct Portable {
    // Whether blocks live in vector registers (kernels may take another way without).
    static constexpr bool VECTOR_REGISTERS = false;
    static constexpr std::size_t WORDS = BLOCK_BYTES / 8;
    struct Block {
        std::uint64_t word[WORDS];
    };

    static constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u; // 1 in each byte
    static constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Fu;   // bits 0-6 of each byte
    static constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;  // bit 7 of each byte
    // Multiplying the bits 0, 8, ..., 56 by this gathers them into bits 56 to
    // 63 in byte order; no two partial products meet, so nothing carries.
    static constexpr std::uint64_t GATHER = 0x0102040810204080u;
    static constexpr int GATHERED_SHIFT = 56;

    // The eight bytes at p, the first in the low bits.
    TYPOTRIP_VECTOR_OP std::uint64_t load_word(const std::uint8_t* p) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        return word;
    }

    TYPOTRIP_VECTOR_OP void store_word(std::uint8_t* p, std::uint64_t word) {
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        std::memcpy(p, &word, sizeof word);
    }

    // Bit 7 of each byte of the word that is 0. The sum stays inside its
    // byte, so the test is exact for every byte, not only the lowest.
    TYPOTRIP_VECTOR_OP std::uint64_t zero_bytes(std::uint64_t x) {
        return ~(((x & LOW_BITS) + LOW_BITS) | x) & HIGH_BITS;
    }

    // The high bits of the word's bytes as eight mask bits, byte 0 at bit 0.
    TYPOTRIP_VECTOR_OP Mask gather(std::uint64_t high_bits) { return ((high_bits >> 7) * GATHER) >> GATHERED_SHIFT; }

    TYPOTRIP_VECTOR_OP Block load(const std::uint8_t* p) {
        Block b;
        for (std::size_t k = 0; k < WORDS; ++k)
            b.word[k] = load_word(p + 8 * k);
        return b;
    }

    TYPOTRIP_VECTOR_OP void store(std::uint8_t* p, const Block& b) {
        for (std::size_t k = 0; k < WORDS; ++k)
            store_word(p + 8 * k, b.word[k]);
    }

    TYPOTRIP_VECTOR_OP Block splat(std::uint8_t byte) {
        Block b;
        for (std::uint64_t& word : b.word)
            word = EVERY_BYTE * byte;
        return b;
    }

    TYPOTRIP_VECTOR_OP Block eq(const Block& a, const Block& b) {
        Block lanes;
        for (std::size_t k = 0; k < WORDS; ++k)
            lanes.word[k] = (zero_bytes(a.word[k] ^ b.word[k]) >> 7) * 0xFF;
        return lanes;
    }

    TYPOTRIP_VECTOR_OP Block bit_or(const Block& a, const Block& b) {
        Block r;
        for (std::size_t k = 0; k < WORDS; ++k)
            r.word[k] = a.word[k] | b.word[k];
        return r;
    }

    TYPOTRIP_VECTOR_OP Block bit_and(const Block& a, const Block& b) {
        Block r;
        for (std::size_t k = 0; k < WORDS; ++k)
            r.word[k] = a.word[k] & b.word[k];
        return r;
    }

    TYPOTRIP_VECTOR_OP Block bit_andnot(const Block& a, const Block& b) {
        Block r;
        for (std::size_t k = 0; k < WORDS; ++k)
            r.word[k] = ~a.word[k] & b.word[k];
        return r;
    }

    TYPOTRIP_VECTOR_OP Mask mask(const Block& lanes) {
        Mask m = 0;
        for (std::size_t k = 0; k < WORDS; ++k)
            m |= gather(lanes.word[k] & HIGH_BITS) << (8 * k);
        return m;
    }

    TYPOTRIP_VECTOR_OP bool any(const Block& lanes) {
        std::uint64_t all = 0;
        for (std::uint64_t word : lanes.word)
            all |= word;
        return (all & HIGH_BITS) != 0;
    }

    // Lane i takes lane i - 1; lane 0 is 0.
    TYPOTRIP_VECTOR_OP Block lanes_up1(const Block& b) { return lanes_up1_after(splat(0), b); }

    TYPOTRIP_VECTOR_OP Block lanes_up1_after(const Block& before, const Block& b) {
        Block r;
        r.word[0] = b.word[0] << 8 | before.word[WORDS - 1] >> 56;
        for (std::size_t k = 1; k < WORDS; ++k)
            r.word[k] = b.word[k] << 8 | b.word[k - 1] >> 56;
        return r;
    }

    // Lane i takes lane i + N; the last N lanes are 0.
    template <int N>
    TYPOTRIP_VECTOR_OP Block lanes_down(const Block& b) {
        static_assert(N > 0 && N < 8);
        Block r;
        for (std::size_t k = 0; k + 1 < WORDS; ++k)
            r.word[k] = b.word[k] >> (8 * N) | b.word[k + 1] << (64 - 8 * N);
        r.word[WORDS - 1] = b.word[WORDS - 1] >> (8 * N);
        return r;
    }

    TYPOTRIP_VECTOR_OP int store_compact(std::uint8_t* p, const Block& b, Mask keep) {
        std::uint8_t bytes[BLOCK_BYTES];
        store(bytes, b);
        return store_compact_bytewise(p, bytes, keep);
    }

    TYPOTRIP_VECTOR_OP Block lanes_of(Mask m) {
        Block r;
        for (std::size_t k = 0; k < WORDS; ++k)
            r.word[k] = spread_bits(static_cast<unsigned>(m >> (8 * k)));
        return r;
    }

    TYPOTRIP_VECTOR_OP int store_expand(std::uint8_t* p, const Block& b, const Block& extra, Mask after) {
        std::uint8_t bytes[BLOCK_BYTES], extras[BLOCK_BYTES];
        store(bytes, b);
        store(extras, extra);
        return store_expand_bytewise(p, bytes, extras, after);
    }

    // No byte shuffle: kernels take another way (lookup16 is not there).
    static constexpr bool BYTE_SHUFFLE = false;

    // ---- Selecting lanes, compacting bits ----
    TYPOTRIP_VECTOR_OP Block select(const Block& lanes, const Block& a, const Block& b) {
        Block r;
        for (std::size_t k = 0; k < WORDS; ++k)
            r.word[k] = (lanes.word[k] & a.word[k]) | (~lanes.word[k] & b.word[k]);
        return r;
    }

    TYPOTRIP_VECTOR_OP Mask eq_mask64(const Block& b, std::uint8_t byte) {
        Mask m = 0;
        for (std::size_t k = 0; k < WORDS; ++k)
            m |= gather(zero_bytes(b.word[k] ^ (EVERY_BYTE * byte))) << (8 * k);
        return m;
    }

    TYPOTRIP_VECTOR_OP Block bit_xor(const Block& a, const Block& b) {
        Block r;
        for (std::size_t k = 0; k < WORDS; ++k)
            r.word[k] = a.word[k] ^ b.word[k];
        return r;
    }

    // ---- Bits and compacting without pext, pdep or a byte compress ----
    TYPOTRIP_PLAIN_BIT_OPERATIONS
};

} // namespace vectors

#endif
