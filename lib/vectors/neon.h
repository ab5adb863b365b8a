// The NEON vector form: a 64-byte block as four 16-byte vectors. Every
// AArch64 processor has NEON, so there this form needs no target of its own.
// A 32-bit Arm processor with a floating-point unit (armhf: ARMv7 with
// VFPv3-D16) may lack it, so there the form, and every kernel that uses it,
// is compiled for NEON between TYPOTRIP_NEON_BEGIN and TYPOTRIP_NEON_END
// (see each_form.h) and runs only where widest_form() says so; its
// reductions keep to the ARMv7 instructions, which have no across-vector
// maximum and pairwise additions of 8 bytes only.
#ifndef TYPOTRIP_VECTORS_NEON_H
#define TYPOTRIP_VECTORS_NEON_H

#include <arm_neon.h>

#include <cstdint>

#include "vectors/vector_block.h"

#if defined(__aarch64__) || defined(__ARM_NEON)
#define TYPOTRIP_NEON_BEGIN
#define TYPOTRIP_NEON_END
#else
#define TYPOTRIP_NEON_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"fpu=neon\")")
#define TYPOTRIP_NEON_END _Pragma("GCC pop_options")
#endif

namespace vectors {

TYPOTRIP_NEON_BEGIN

struct Neon {
    static constexpr bool VECTOR_REGISTERS = true;
    static constexpr int VECTORS = 4;
    static constexpr int VECTOR_BYTES = 16;
    struct Block {
        uint8x16_t v[VECTORS];
    };

    TYPOTRIP_VECTOR_OP Block load(const std::uint8_t* p) {
        Block b;
        for (int k = 0; k < VECTORS; ++k)
            b.v[k] = vld1q_u8(p + k * VECTOR_BYTES);
        return b;
    }

    TYPOTRIP_VECTOR_OP void store(std::uint8_t* p, const Block& b) {
        for (int k = 0; k < VECTORS; ++k)
            vst1q_u8(p + k * VECTOR_BYTES, b.v[k]);
    }

    TYPOTRIP_VECTOR_OP Block splat(std::uint8_t byte) {
        const uint8x16_t v = vdupq_n_u8(byte);
        return {{v, v, v, v}};
    }

    TYPOTRIP_VECTOR_OP Block eq(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = vceqq_u8(a.v[k], b.v[k]);
        return r;
    }

    TYPOTRIP_VECTOR_OP Block bit_or(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = vorrq_u8(a.v[k], b.v[k]);
        return r;
    }

    TYPOTRIP_VECTOR_OP Block bit_and(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = vandq_u8(a.v[k], b.v[k]);
        return r;
    }

    TYPOTRIP_VECTOR_OP Block bit_andnot(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = vbicq_u8(b.v[k], a.v[k]); // b and not a
        return r;
    }

    // NEON has no byte mask instruction. Of lanes that are all ones or all
    // zeros, each keeps the one bit of its place within eight lanes, and
    // three rounds of pairwise sums add the bits of every eight lanes into
    // one byte, byte 0 of the block lowest.
    TYPOTRIP_VECTOR_OP Mask full_lanes_mask(const Block& lanes) {
        static constexpr std::uint8_t PLACE_BITS[VECTOR_BYTES] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                                  1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t place = vld1q_u8(PLACE_BITS);
#if defined(__aarch64__)
        uint8x16_t low = vpaddq_u8(vandq_u8(lanes.v[0], place), vandq_u8(lanes.v[1], place));
        const uint8x16_t high = vpaddq_u8(vandq_u8(lanes.v[2], place), vandq_u8(lanes.v[3], place));
        low = vpaddq_u8(low, high);
        low = vpaddq_u8(low, low);
        return vgetq_lane_u64(vreinterpretq_u64_u8(low), 0);
#else
        uint8x8_t pairs[VECTORS]; // the sums of neighbouring lanes of each vector
        for (int k = 0; k < VECTORS; ++k) {
            const uint8x16_t bits = vandq_u8(lanes.v[k], place);
            pairs[k] = vpadd_u8(vget_low_u8(bits), vget_high_u8(bits));
        }
        // Sums of four lanes, then of eight: byte i sums lanes 8i to 8i + 7.
        const uint8x8_t eights = vpadd_u8(vpadd_u8(pairs[0], pairs[1]), vpadd_u8(pairs[2], pairs[3]));
        return vget_lane_u64(vreinterpret_u64_u8(eights), 0);
#endif
    }

    // Any lanes: the high bit of each is spread over its lane first.
    TYPOTRIP_VECTOR_OP Mask mask(const Block& lanes) {
        Block full;
        for (int k = 0; k < VECTORS; ++k)
            full.v[k] = vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(lanes.v[k]), 7));
        return full_lanes_mask(full);
    }

    TYPOTRIP_VECTOR_OP bool any(const Block& lanes) {
        const uint8x16_t all = vorrq_u8(vorrq_u8(lanes.v[0], lanes.v[1]), vorrq_u8(lanes.v[2], lanes.v[3]));
#if defined(__aarch64__)
        return vmaxvq_u8(all) >= 0x80;
#else
        const uint64x1_t half = vreinterpret_u64_u8(vorr_u8(vget_low_u8(all), vget_high_u8(all)));
        return (vget_lane_u64(half, 0) & 0x8080808080808080u) != 0;
#endif
    }

    // Lane i takes lane i - 1; lane 0 is 0.
    TYPOTRIP_VECTOR_OP Block lanes_up1(const Block& b) { return lanes_up1_after(splat(0), b); }

    TYPOTRIP_VECTOR_OP Block lanes_up1_after(const Block& before, const Block& b) {
        Block r;
        r.v[0] = vextq_u8(before.v[VECTORS - 1], b.v[0], VECTOR_BYTES - 1);
        for (int k = 1; k < VECTORS; ++k)
            r.v[k] = vextq_u8(b.v[k - 1], b.v[k], VECTOR_BYTES - 1);
        return r;
    }

    // Lane i takes lane i + N; the last N lanes are 0.
    template <int N>
    TYPOTRIP_VECTOR_OP Block lanes_down(const Block& b) {
        Block r;
        for (int k = 0; k + 1 < VECTORS; ++k)
            r.v[k] = vextq_u8(b.v[k], b.v[k + 1], N);
        r.v[VECTORS - 1] = vextq_u8(b.v[VECTORS - 1], vdupq_n_u8(0), N);
        return r;
    }

    // Lane i: table[index[i]], 0 where the index is 16 or more. AArch64 has
    // tbl over 16 bytes; ARMv7 looks up each half of the index in the two
    // halves of the table, with the same result.
    TYPOTRIP_VECTOR_OP uint8x16_t table_lookup(uint8x16_t table, uint8x16_t index) {
#if defined(__aarch64__)
        return vqtbl1q_u8(table, index);
#else
        const uint8x8x2_t halves = {{vget_low_u8(table), vget_high_u8(table)}};
        return vcombine_u8(vtbl2_u8(halves, vget_low_u8(index)), vtbl2_u8(halves, vget_high_u8(index)));
#endif
    }

    // Eight bytes at a time by tbl, the shuffle of two groups from the table
    // in one 16-byte control; each group stored where its kept bytes go.
    TYPOTRIP_VECTOR_OP int store_compact(std::uint8_t* p, const Block& b, Mask keep) {
        const uint8x16_t second_group = vcombine_u8(vdup_n_u8(0), vdup_n_u8(8));
        int n = 0;
        for (int k = 0; k < VECTORS; ++k) {
            const unsigned k0 = static_cast<unsigned>(keep >> (16 * k)) & 0xFF;
            const unsigned k1 = static_cast<unsigned>(keep >> (16 * k + 8)) & 0xFF;
            const uint8x16_t control =
                vaddq_u8(vcombine_u8(vld1_u8(COMPACT_INDEX.index[k0]), vld1_u8(COMPACT_INDEX.index[k1])), second_group);
            const uint8x16_t packed = table_lookup(b.v[k], control);
            vst1_u8(p + n, vget_low_u8(packed));
            n += __builtin_popcount(k0);
            vst1_u8(p + n, vget_high_u8(packed));
            n += __builtin_popcount(k1);
        }
        return n;
    }

    // Lanes 0xFF where the bit of m is set: byte i / 8 of m looked up into
    // lane i, then its bit of each lane tested.
    TYPOTRIP_VECTOR_OP Block lanes_of(Mask m) {
        static constexpr std::uint8_t PLACE_BITS[VECTOR_BYTES] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                                  1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t bytes = vreinterpretq_u8_u64(vdupq_n_u64(m));
        const uint8x16_t place = vld1q_u8(PLACE_BITS);
        Block r;
        for (int k = 0; k < VECTORS; ++k) {
            const uint8x16_t which = vcombine_u8(vdup_n_u8(static_cast<std::uint8_t>(2 * k)),
                                                 vdup_n_u8(static_cast<std::uint8_t>(2 * k + 1)));
            r.v[k] = vtstq_u8(table_lookup(bytes, which), place);
        }
        return r;
    }

    // Eight bytes and their eight extra bytes at a time by tbl; each group
    // stored where its first byte goes. The bits of all eight groups of
    // `after` counted by one cnt.
    TYPOTRIP_VECTOR_OP int store_expand(std::uint8_t* p, const Block& b, const Block& extra, Mask after) {
        std::uint8_t counts[8];
        vst1_u8(counts, vcnt_u8(vcreate_u8(after)));
        std::uint8_t* to = p;
        for (int k = 0; k < VECTORS; ++k) {
            const uint8x16_t groups[2] = {vcombine_u8(vget_low_u8(b.v[k]), vget_low_u8(extra.v[k])),
                                          vcombine_u8(vget_high_u8(b.v[k]), vget_high_u8(extra.v[k]))};
            for (int g = 0; g < 2; ++g) {
                const unsigned bits = static_cast<unsigned>(after >> (16 * k + 8 * g)) & 0xFF;
                vst1q_u8(to, table_lookup(groups[g], vld1q_u8(EXPAND_INDEX.index[bits])));
                to += 8 + counts[2 * k + g];
            }
        }
        return static_cast<int>(to - p);
    }

    // Lane i: table[b[i]], for lanes below 16 (tbl).
    static constexpr bool BYTE_SHUFFLE = true;
    TYPOTRIP_VECTOR_OP Block lookup16(const std::uint8_t* table, const Block& b) {
        const uint8x16_t t = vld1q_u8(table);
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = table_lookup(t, b.v[k]);
        return r;
    }

    // ---- Selecting lanes, compacting bits ----
    TYPOTRIP_VECTOR_OP Block select(const Block& lanes, const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = vbslq_u8(lanes.v[k], a.v[k], b.v[k]);
        return r;
    }

    TYPOTRIP_VECTOR_OP Mask eq_mask64(const Block& b, std::uint8_t byte) { return full_lanes_mask(eq(b, splat(byte))); }

    TYPOTRIP_VECTOR_OP Block bit_xor(const Block& a, const Block& b) {
        Block r;
        for (int k = 0; k < VECTORS; ++k)
            r.v[k] = veorq_u8(a.v[k], b.v[k]);
        return r;
    }

    // ---- Bits and compacting without pext, pdep or a byte compress ----
    TYPOTRIP_PLAIN_BIT_OPERATIONS
};

TYPOTRIP_NEON_END

} // namespace vectors

#endif
