// Every vector form this machine runs, against the plain definition of each
// operation: the mask of a block has bit i for byte i, whatever the form and
// the machine's byte order. The blocks end at a page without access, so an
// operation that reads or writes past its 64 bytes faults.
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/guarded_bytes.h"
#include "vectors/vectors.h"

namespace {

using vectors::BLOCK_BYTES;
using vectors::Mask;

// Plain function pointers over bytes hide the vector type of each form, so all forms share this
// one type and can sit in one table. The kernel fills it by position: a new field needs its entry
// at the same place in OPERATIONS.
struct Operations {
    Mask (*eq_mask64)(const std::uint8_t* block, std::uint8_t byte);
    // Takes the high bit of each byte, in contrast to eq_mask64, which compares whole bytes.
    Mask (*mask)(const std::uint8_t* lanes);
    void (*copy)(const std::uint8_t* from, std::uint8_t* to);
    void (*splat)(std::uint8_t byte, std::uint8_t* to);
    void (*eq)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to);
    void (*bit_or)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to);
    void (*bit_and)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to);
    // Computes ~a & b, so the first operand is the one complemented.
    void (*bit_andnot)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to);
    // True where mask would be nonzero.
    bool (*any)(const std::uint8_t* lanes);
    void (*lanes_up1)(const std::uint8_t* from, std::uint8_t* to);
    void (*lanes_up1_after)(const std::uint8_t* before, const std::uint8_t* from, std::uint8_t* to);
    void (*lanes_down1)(const std::uint8_t* from, std::uint8_t* to);
    void (*lanes_down2)(const std::uint8_t* from, std::uint8_t* to);
    // The result is the number of bytes kept; only that many bytes of the target are specified.
    int (*store_compact)(const std::uint8_t* from, Mask keep, std::uint8_t* to);
    // Goes the other way from mask: bit i becomes a byte of 0xFF or 0x00.
    void (*lanes_of)(Mask m, std::uint8_t* to);
    // Writes between 64 and 128 bytes and returns how many.
    int (*store_expand)(const std::uint8_t* from, const std::uint8_t* extra, Mask after, std::uint8_t* to);
    Mask (*deposit)(std::uint64_t bits, Mask mask);
    void (*select)(const std::uint8_t* lanes, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to);
    // Takes the choice twice, as full or empty lanes and as a mask; the two must agree.
    int (*store_kept)(const std::uint8_t* from, const std::uint8_t* kept, Mask keep, std::uint8_t* to);
    // Undoes deposit under the same mask: the bits found on its set places are packed at the low
    // end.
    std::uint64_t (*extract)(std::uint64_t bits, Mask mask);
    // Null for a form without a byte shuffle.
    void (*lookup16)(const std::uint8_t* table, const std::uint8_t* index, std::uint8_t* to);
    void (*bit_xor)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* to);
    // Answers for the running processor, so it is a call and not a constant of the form.
    bool (*fast_bits)();
    // store_kept, extract and deposit for a kernel that asked fast_bits(), by its
    // answer: [1] only where fast_bits() says so, [0] everywhere.
    int (*store_kept_asked[2])(const std::uint8_t* from, const std::uint8_t* kept, Mask keep, std::uint8_t* to);
    std::uint64_t (*extract_asked[2])(std::uint64_t bits, Mask mask);
    Mask (*deposit_asked[2])(std::uint64_t bits, Mask mask);
    bool (*fast_compress)();
    // store_compact for a kernel that asked fast_compress(), by its answer.
    int (*store_compact_asked[2])(const std::uint8_t* from, Mask keep, std::uint8_t* to);
};

// The kernel uses Operations and Mask without declaring them, so both must be declared above this
// include. The include also stands inside the unnamed namespace, which keeps the wrappers local to
// this test.
#define TYPOTRIP_VECTOR_KERNEL "operations_kernel.h"
#include "vectors/each_form.h"

// The table can hold forms that this machine cannot run, so its entries must pass form_runs before
// any of their operations is called.
constexpr vectors::FormTable<Operations> FORM_OPERATIONS = TYPOTRIP_FORM_TABLE(OPERATIONS);

// The order of the table is kept. The WidestForm test relies on that when it takes the last
// element as the widest form.
std::vector<vectors::FormEntry<Operations>> runnable_forms() {
    std::vector<vectors::FormEntry<Operations>> forms;
    for (const auto& entry : FORM_OPERATIONS)
        if (vectors::form_runs(entry.form))
            forms.push_back(entry);
    return forms;
}

// Blocks that tell bytes apart: random ones, and ones made of a few values
// close to each other in value and in bits.
std::vector<std::vector<std::uint8_t>> test_blocks() {
    std::vector<std::vector<std::uint8_t>> blocks;
    // The fixed seed gives the same blocks on each call and each run, so a failure can be
    // repeated.
    std::mt19937 random(64);
    for (int k = 0; k < 40; ++k) {
        std::vector<std::uint8_t> block(BLOCK_BYTES);
        const std::uint8_t base = static_cast<std::uint8_t>(random());
        for (std::uint8_t& byte : block) {
            // Of the eight rolls, 0 to 2 give the base byte, 3 and 4 the base with one bit
            // flipped, and 5 to 7 a random byte. The near misses catch a comparison that ignores a
            // bit: with base 0x41 and bit 5 flipped the byte is 0x61. The remainder is taken
            // before the shift, so the shift stays within 0 to 7.
            const unsigned roll = random() % 8;
            byte = roll < 3   ? base
                   : roll < 5 ? static_cast<std::uint8_t>(base ^ (1u << random() % 8))
                              : static_cast<std::uint8_t>(random());
        }
        blocks.push_back(block);
    }
    // The two uniform blocks give the extremes: no high bit set anywhere, and every bit set.
    blocks.push_back(std::vector<std::uint8_t>(BLOCK_BYTES, 0x00));
    blocks.push_back(std::vector<std::uint8_t>(BLOCK_BYTES, 0xFF));
    // The ramp runs 1, 5, 9 up to 253 without wrapping, so all 64 bytes differ and a lane in the
    // wrong place shows. The high bit is set from byte 32 on, where the value is 129.
    std::vector<std::uint8_t> ramp(BLOCK_BYTES);
    for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
        ramp[i] = static_cast<std::uint8_t>(i * 4 + 1);
    blocks.push_back(ramp);
    return blocks;
}

// A block copied into guarded memory, ending at the guard page.
struct GuardedBlock {
    // The size is exactly one block, which puts the last byte right before the guard page; a
    // larger buffer would let a read past the block go unnoticed.
    GuardedBytes bytes{BLOCK_BYTES};
    explicit GuardedBlock(const std::vector<std::uint8_t>& block) {
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
            bytes.data()[i] = block[i];
    }
    const std::uint8_t* data() { return bytes.data(); }
};

// Runs an operation that writes one whole block and returns the bytes as a vector, so that they
// outlive the guarded target. It suits only operations that define all 64 bytes; those that return
// a count are compared by hand up to that count.
template <class Operation>
std::vector<std::uint8_t> stored(Operation operation) {
    GuardedBytes to(BLOCK_BYTES);
    operation(to.data());
    return {to.data(), to.data() + BLOCK_BYTES};
}

} // namespace

namespace vectors {
// A form in the test listings: its name.
inline void PrintTo(const FormEntry<Operations>& entry, std::ostream* os) { *os << form_name(entry.form); }
} // namespace vectors

namespace {

// Each TEST_P below runs once for each form in runnable_forms(). The fixture shares its name with
// the type vectors::VectorForm, which is why that one is written with its namespace further down.
class VectorForm : public ::testing::TestWithParam<vectors::FormEntry<Operations>> {
protected:
    const Operations& operations() const { return GetParam().value; }
    // The answers of fast_bits() that the form's _asked operations may be
    // given here: false always, true where the processor check says so.
    std::vector<bool> answers() const {
        if (operations().fast_bits())
            return {false, true};
        return {false};
    }
    // The same for fast_compress().
    std::vector<bool> compress_answers() const {
        // Asked apart from fast_bits(), since the two answers select different operations and need
        // not agree.
        if (operations().fast_compress())
            return {false, true};
        return {false};
    }
};

TEST_P(VectorForm, EqMask64HasBitIForByteI) {
    for (const std::vector<std::uint8_t>& block : test_blocks()) {
        GuardedBlock guarded(block);
        // The counter is wider than a byte because a std::uint8_t would wrap from 255 to 0 and
        // never end the loop. Going through all values covers bytes that are absent from the block
        // too, where the mask must be 0.
        for (unsigned value = 0; value < 256; ++value) {
            // The expected mask is built one byte at a time with a shift of the 64-bit Mask{1}; a
            // plain int could not be shifted to places 32 to 63.
            Mask expected = 0;
            for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
                if (block[i] == value)
                    expected |= Mask{1} << i;
            ASSERT_EQ(operations().eq_mask64(guarded.data(), static_cast<std::uint8_t>(value)), expected)
                << "byte " << value;
        }
    }
}

TEST_P(VectorForm, MaskHasTheHighBitOfEachByte) {
    for (const std::vector<std::uint8_t>& block : test_blocks()) {
        GuardedBlock guarded(block);
        Mask expected = 0;
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
            if (block[i] & 0x80)
                expected |= Mask{1} << i;
        ASSERT_EQ(operations().mask(guarded.data()), expected);
        // Both operations look at the same high bits, so one expected mask serves for both.
        ASSERT_EQ(operations().any(guarded.data()), expected != 0);
    }
    // One high bit at each place alone.
    for (std::size_t i = 0; i < BLOCK_BYTES; ++i) {
        // The other bytes have every bit but the high one set, so an any that merely looks for
        // nonzero bytes fails on the ramp of random blocks' kind of input, while a single 0x80
        // shows whether each place is looked at.
        std::vector<std::uint8_t> block(BLOCK_BYTES, 0x7F);
        block[i] = 0x80;
        GuardedBlock guarded(block);
        ASSERT_TRUE(operations().any(guarded.data())) << "byte " << i;
    }
}

TEST_P(VectorForm, ByteOperationsWorkOnEachByte) {
    const std::vector<std::vector<std::uint8_t>> blocks = test_blocks();
    // Each block is paired with its successor. The last pairs bring zeros against 0xFF bytes, then
    // 0xFF bytes against the ramp.
    for (std::size_t k = 0; k + 1 < blocks.size(); ++k) {
        GuardedBlock a(blocks[k]);
        GuardedBlock b(blocks[k + 1]);
        std::vector<std::uint8_t> equal(BLOCK_BYTES), either(BLOCK_BYTES), both(BLOCK_BYTES), only_b(BLOCK_BYTES),
            one_of(BLOCK_BYTES);
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i) {
            // An equal lane must be 0xFF, not just nonzero, because select and store_kept are
            // given full or empty lanes.
            equal[i] = blocks[k][i] == blocks[k + 1][i] ? 0xFF : 0x00;
            either[i] = blocks[k][i] | blocks[k + 1][i];
            both[i] = blocks[k][i] & blocks[k + 1][i];
            // The ~ works on an int and sets its upper bits, which the & with a byte clears again:
            // 0x0F and 0x3C give 0x30.
            only_b[i] = static_cast<std::uint8_t>(~blocks[k][i] & blocks[k + 1][i]);
            one_of[i] = blocks[k][i] ^ blocks[k + 1][i];
        }
        const Operations& op = operations();
        EXPECT_EQ(stored([&](std::uint8_t* to) { op.copy(a.data(), to); }), blocks[k]);
        EXPECT_EQ(stored([&](std::uint8_t* to) { op.eq(a.data(), b.data(), to); }), equal);
        // Two different blocks hardly ever agree in every lane, so a block is also compared with
        // itself.
        EXPECT_EQ(stored([&](std::uint8_t* to) { op.eq(a.data(), a.data(), to); }),
                  std::vector<std::uint8_t>(BLOCK_BYTES, 0xFF));
        EXPECT_EQ(stored([&](std::uint8_t* to) { op.bit_or(a.data(), b.data(), to); }), either);
        EXPECT_EQ(stored([&](std::uint8_t* to) { op.bit_and(a.data(), b.data(), to); }), both);
        EXPECT_EQ(stored([&](std::uint8_t* to) { op.bit_andnot(a.data(), b.data(), to); }), only_b);
        EXPECT_EQ(stored([&](std::uint8_t* to) { op.bit_xor(a.data(), b.data(), to); }), one_of);
    }
    // 0x7F and 0x80 lie on both sides of the sign bit, where a byte mistaken for a signed number
    // would show.
    for (unsigned value : {0x00u, 0x01u, 0x7Fu, 0x80u, 0xE2u, 0xFFu}) {
        const auto byte = static_cast<std::uint8_t>(value);
        EXPECT_EQ(stored([&](std::uint8_t* to) { operations().splat(byte, to); }),
                  std::vector<std::uint8_t>(BLOCK_BYTES, byte));
    }
}

TEST_P(VectorForm, LanesMoveByOneOrTwoPlaces) {
    for (const std::vector<std::uint8_t>& block : test_blocks()) {
        GuardedBlock guarded(block);
        // The zeros are part of the expectation: lane 0 after a move up, lane 63 after a move down
        // by one, and lanes 62 and 63 after a move down by two have no source byte and must be
        // cleared.
        std::vector<std::uint8_t> up1(BLOCK_BYTES, 0), down1(BLOCK_BYTES, 0), down2(BLOCK_BYTES, 0);
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i) {
            // The guards leave the vacated lanes at zero and keep the index inside the block. For
            // i = 5, up1 takes byte 4, down1 byte 6 and down2 byte 7.
            if (i >= 1)
                up1[i] = block[i - 1];
            if (i + 1 < BLOCK_BYTES)
                down1[i] = block[i + 1];
            if (i + 2 < BLOCK_BYTES)
                down2[i] = block[i + 2];
        }
        const Operations& op = operations();
        ASSERT_EQ(stored([&](std::uint8_t* to) { op.lanes_up1(guarded.data(), to); }), up1);
        // Lane 0 from the last lane of a block before: each test block in turn.
        for (const std::vector<std::uint8_t>& before : test_blocks()) {
            GuardedBlock guarded_before(before);
            // Only lane 0 differs from the plain move, so up1 is reused with that lane replaced.
            // This must come after the lanes_up1 check above, which expects a zero there.
            up1[0] = before[BLOCK_BYTES - 1];
            ASSERT_EQ(stored([&](std::uint8_t* to) { op.lanes_up1_after(guarded_before.data(), guarded.data(), to); }),
                      up1);
        }
        ASSERT_EQ(stored([&](std::uint8_t* to) { op.lanes_down1(guarded.data(), to); }), down1);
        ASSERT_EQ(stored([&](std::uint8_t* to) { op.lanes_down2(guarded.data(), to); }), down2);
    }
}

// Masks of every 8-bit value in every group, and random ones.
std::vector<Mask> test_masks() {
    // The edge cases come first: nothing marked, everything marked, and only the lowest or the
    // highest bit.
    std::vector<Mask> masks = {0, ~Mask{0}, Mask{1}, Mask{1} << 63};
    // In even groups the other bytes of the mask are 0, in odd groups they are 0x5A, so a group is
    // tried both alone and between partly filled neighbours. Group 2 with k = 3 gives 0x30000;
    // group 1 with k = 0xFF gives 0x5A5A5A5A5A5AFF5A.
    for (unsigned group = 0; group < 8; ++group)
        for (unsigned k = 0; k < 256; ++k)
            masks.push_back(Mask{k} << (8 * group) |
                            (group % 2 == 0 ? 0 : Mask{0x5A5A5A5A5A5A5A5A} & ~(Mask{0xFF} << (8 * group))));
    std::mt19937_64 random(8);
    // The & of two random numbers leaves a bit set one time in four, so these masks mark about 16
    // of the 64 bytes.
    for (int k = 0; k < 200; ++k)
        masks.push_back(random() & random());
    return masks;
}

// The kept bytes in order, whatever the mask: every 8-bit group value at
// every group, and random masks; nothing is written past the 64 bytes (the
// target ends at the guard page). The same from store_compact_asked, by
// each answer of fast_compress() it may be given.
TEST_P(VectorForm, StoreCompactKeepsTheMarkedBytesInOrder) {
    // The bytes are 1 to 64, all different and none zero, so a byte dropped, repeated or out of
    // order changes the result.
    std::vector<std::uint8_t> block(BLOCK_BYTES);
    for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
        block[i] = static_cast<std::uint8_t>(i + 1);
    GuardedBlock guarded(block);
    for (Mask keep : test_masks()) {
        std::vector<std::uint8_t> expected;
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
            if ((keep >> i & 1) != 0)
                expected.push_back(block[i]);
        GuardedBytes to(BLOCK_BYTES);
        const int n = operations().store_compact(guarded.data(), keep, to.data());
        // The count must be checked first, and by an ASSERT that ends the test: the next line uses
        // n as the length to read from the target. Only those n bytes are compared, so a form may
        // leave anything in the rest of the block.
        ASSERT_EQ(n, static_cast<int>(expected.size())) << std::hex << keep;
        ASSERT_EQ(std::vector<std::uint8_t>(to.data(), to.data() + n), expected) << std::hex << keep;
        for (bool fast : compress_answers()) {
            GuardedBytes asked(BLOCK_BYTES);
            // The bool is the array index: false picks entry 0, true entry 1.
            const int m = operations().store_compact_asked[fast](guarded.data(), keep, asked.data());
            ASSERT_EQ(m, static_cast<int>(expected.size())) << std::hex << keep << (fast ? ", compress" : ", table");
            ASSERT_EQ(std::vector<std::uint8_t>(asked.data(), asked.data() + m), expected)
                << std::hex << keep << (fast ? ", compress" : ", table");
        }
    }
}

// Full lanes are 0xFF in every bit, so the whole byte is compared and not just its high bit.
TEST_P(VectorForm, LanesOfAMaskAreFullWhereItsBitsAreSet) {
    for (Mask m : test_masks()) {
        std::vector<std::uint8_t> expected(BLOCK_BYTES);
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
            expected[i] = (m >> i & 1) != 0 ? 0xFF : 0x00;
        ASSERT_EQ(stored([&](std::uint8_t* to) { operations().lanes_of(m, to); }), expected) << std::hex << m;
    }
}

TEST_P(VectorForm, DepositPlacesBitsOnTheSetBitsOfAMask) {
    const std::vector<Mask> masks = test_masks();
    for (std::size_t k = 0; k + 1 < masks.size(); ++k) {
        // Bits are made from the neighbouring mask and a shifted copy of this one, which gives
        // varied input without another generator. Ones beyond the number of set places in the mask
        // must be ignored.
        const std::uint64_t bits = masks[k + 1] ^ (masks[k] >> 3);
        Mask expected = 0;
        int taken = 0;
        // taken moves on only at a set bit of the mask, so the lowest unused bit goes to the next
        // set place. It is at most 63 when used, even with a full mask, so the shift stays in
        // range.
        for (int i = 0; i < 64; ++i)
            if ((masks[k] >> i & 1) != 0)
                expected |= (bits >> taken++ & 1) << i;
        ASSERT_EQ(operations().deposit(bits, masks[k]), expected) << std::hex << bits << " on " << masks[k];
        for (bool fast : answers())
            ASSERT_EQ(operations().deposit_asked[fast](bits, masks[k]), expected)
                << std::hex << bits << " on " << masks[k] << (fast ? ", pdep" : ", loop");
    }
}

TEST_P(VectorForm, ExtractGathersTheBitsOnTheSetBitsOfAMask) {
    const std::vector<Mask> masks = test_masks();
    for (std::size_t k = 0; k + 1 < masks.size(); ++k) {
        const std::uint64_t bits = masks[k + 1] ^ (masks[k] << 5);
        std::uint64_t expected = 0;
        int taken = 0;
        // The reverse walk: i picks the source bit and taken the next free place at the low end.
        // For bits 0b10110 and mask 0b11010 the result is 0b101; bit 2 lies outside the mask and
        // is dropped, and the places above the packed bits stay 0.
        for (int i = 0; i < 64; ++i)
            if ((masks[k] >> i & 1) != 0)
                expected |= (bits >> i & 1) << taken++;
        ASSERT_EQ(operations().extract(bits, masks[k]), expected) << std::hex << bits << " on " << masks[k];
        for (bool fast : answers())
            ASSERT_EQ(operations().extract_asked[fast](bits, masks[k]), expected)
                << std::hex << bits << " on " << masks[k] << (fast ? ", pext" : ", loop");
    }
}

// Lanes from the first block where the lanes are full, from the second
// where they are empty.
TEST_P(VectorForm, SelectTakesEachLaneFromOneOfTwoBlocks) {
    const std::vector<std::vector<std::uint8_t>> blocks = test_blocks();
    for (Mask m : test_masks()) {
        std::vector<std::uint8_t> lanes(BLOCK_BYTES), expected(BLOCK_BYTES);
        // The mask also picks the two blocks, so the pairs vary but repeat on every run: m = 1
        // takes block 1 for a and block 0 for b.
        const std::vector<std::uint8_t>& a = blocks[static_cast<std::size_t>(m % blocks.size())];
        const std::vector<std::uint8_t>& b = blocks[static_cast<std::size_t>((m >> 7) % blocks.size())];
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i) {
            lanes[i] = (m >> i & 1) != 0 ? 0xFF : 0x00;
            expected[i] = (m >> i & 1) != 0 ? a[i] : b[i];
        }
        GuardedBlock guarded_lanes(lanes), guarded_a(a), guarded_b(b);
        ASSERT_EQ(stored([&](std::uint8_t* to) {
                      operations().select(guarded_lanes.data(), guarded_a.data(), guarded_b.data(), to);
                  }),
                  expected)
            << std::hex << m;
    }
}

// The same bytes as store_compact, given the kept lanes as a block too;
// nothing is written past the 64 bytes.
TEST_P(VectorForm, StoreKeptKeepsTheMarkedBytesInOrder) {
    // The values start at 0xC1 and wrap past 0xFF, reaching 0 at byte 21. As the step of 3 is odd,
    // the 64 bytes still all differ, and they include values with and without the high bit.
    std::vector<std::uint8_t> block(BLOCK_BYTES);
    for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
        block[i] = static_cast<std::uint8_t>(0xC1 + 3 * i);
    GuardedBlock guarded(block);
    for (Mask keep : test_masks()) {
        std::vector<std::uint8_t> kept(BLOCK_BYTES), expected;
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i) {
            // The lanes are derived from keep itself, so the two descriptions of the choice agree,
            // as store_kept requires.
            kept[i] = (keep >> i & 1) != 0 ? 0xFF : 0x00;
            if ((keep >> i & 1) != 0)
                expected.push_back(block[i]);
        }
        GuardedBlock guarded_kept(kept);
        GuardedBytes to(BLOCK_BYTES);
        const int n = operations().store_kept(guarded.data(), guarded_kept.data(), keep, to.data());
        ASSERT_EQ(n, static_cast<int>(expected.size())) << std::hex << keep;
        ASSERT_EQ(std::vector<std::uint8_t>(to.data(), to.data() + n), expected) << std::hex << keep;
        // store_kept_asked depends on fast_bits(), while store_compact_asked depends on
        // fast_compress(), hence the different list of answers.
        for (bool fast : answers()) {
            GuardedBytes asked(BLOCK_BYTES);
            const int m = operations().store_kept_asked[fast](guarded.data(), guarded_kept.data(), keep, asked.data());
            ASSERT_EQ(m, static_cast<int>(expected.size())) << std::hex << keep << (fast ? ", pext" : ", loop");
            ASSERT_EQ(std::vector<std::uint8_t>(asked.data(), asked.data() + m), expected)
                << std::hex << keep << (fast ? ", pext" : ", loop");
        }
    }
}

// Each byte, then its extra byte where asked; nothing is written past the
// 128 bytes (the target ends at the guard page).
TEST_P(VectorForm, StoreExpandPutsExtraBytesAfterTheMarkedOnes) {
    // The block holds 1 to 64 and the extras 0x80 to 0xBF. The ranges do not overlap, so an extra
    // byte put before its own byte, or taken from another lane, is seen.
    std::vector<std::uint8_t> block(BLOCK_BYTES), extra(BLOCK_BYTES);
    for (std::size_t i = 0; i < BLOCK_BYTES; ++i) {
        block[i] = static_cast<std::uint8_t>(i + 1);
        extra[i] = static_cast<std::uint8_t>(0x80 + i);
    }
    GuardedBlock guarded(block), guarded_extra(extra);
    for (Mask after : test_masks()) {
        // A full mask doubles the block, so this is the largest output. With only bit 0 set the
        // count is 65 and the output begins 1, 0x80, 2, 3.
        GuardedBytes to(2 * BLOCK_BYTES);
        const int n = operations().store_expand(guarded.data(), guarded_extra.data(), after, to.data());
        std::vector<std::uint8_t> expected;
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i) {
            expected.push_back(block[i]);
            if ((after >> i & 1) != 0)
                expected.push_back(extra[i]);
        }
        ASSERT_EQ(n, static_cast<int>(expected.size())) << std::hex << after;
        ASSERT_EQ(std::vector<std::uint8_t>(to.data(), to.data() + n), expected) << std::hex << after;
    }
}

TEST_P(VectorForm, LoadsAndStoresAtEveryAlignment) {
    // Three blocks leave room around the 64 bytes that are copied. The step of 7 is odd, so no
    // value occurs twice among these 192 bytes and a copy from the wrong offset cannot match.
    std::vector<std::uint8_t> source(3 * BLOCK_BYTES);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 7 + 3);
    for (std::size_t offset = 0; offset < BLOCK_BYTES; ++offset) {
        std::vector<std::uint8_t> target(3 * BLOCK_BYTES, 0xAA);
        // The source address goes up while the target address goes down, so load and store each
        // meet all 64 positions within a block. At offset 0 the store covers bytes 128 to 191, the
        // end of the target; at offset 63 it covers 65 to 128.
        operations().copy(source.data() + offset, target.data() + 2 * BLOCK_BYTES - offset);
        for (std::size_t i = 0; i < target.size(); ++i) {
            const std::size_t at = 2 * BLOCK_BYTES - offset;
            // Bytes outside the stored block must still hold the 0xAA fill, which catches a store
            // that writes before or after its 64 bytes.
            const std::uint8_t expected = i >= at && i < at + BLOCK_BYTES ? source[offset + i - at] : 0xAA;
            ASSERT_EQ(target[i], expected) << "offset " << offset << ", byte " << i;
        }
    }
}

// Only forms that run here become tests, so the others do not appear in the listing at all.
INSTANTIATE_TEST_SUITE_P(Each, VectorForm, ::testing::ValuesIn(runnable_forms()),
                         [](const ::testing::TestParamInfo<vectors::FormEntry<Operations>>& param_info) {
                             // GoogleTest needs these suffixes to be unique and made of letters,
                             // digits and underscores, so the form names must keep to that.
                             return std::string(vectors::form_name(param_info.param.form));
                         });

// The forms with a byte shuffle (a form without one has no lookup16).
TEST(ShuffleForms, Lookup16TakesEachLaneFromTheTable) {
    // The entries wrap past 0xFF at index 14, which holds 0x02, but all 16 differ, so each wrong
    // index gives a wrong byte.
    std::uint8_t table[16];
    for (int i = 0; i < 16; ++i)
        table[i] = static_cast<std::uint8_t>(0xA0 + 7 * i);
    // A plain TEST with its own loop, since a form may have a null lookup16, which must be skipped
    // before the call.
    for (const auto& entry : runnable_forms()) {
        if (entry.value.lookup16 == nullptr)
            continue;
        // Seeded anew for each form, so that all of them look up the same index blocks.
        std::mt19937 random(16);
        for (int round = 0; round < 50; ++round) {
            std::vector<std::uint8_t> index(BLOCK_BYTES);
            // Indexes stay within 0 to 15; what a form does with a larger one is not specified
            // here.
            for (std::uint8_t& i : index)
                i = static_cast<std::uint8_t>(random() % 16);
            GuardedBlock guarded(index);
            std::vector<std::uint8_t> expected(BLOCK_BYTES);
            for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
                expected[i] = table[index[i]];
            ASSERT_EQ(stored([&](std::uint8_t* to) { entry.value.lookup16(table, guarded.data(), to); }), expected)
                << vectors::form_name(entry.form);
        }
    }
}

TEST(WidestForm, RunsAndIsTheLastBuiltFormThatRuns) {
    const vectors::VectorForm widest = vectors::widest_form();
    EXPECT_TRUE(vectors::form_runs(widest));
    // This relies on BUILT_FORMS being ordered up to the widest. The flag is updated after the
    // check, so the widest form itself is not expected to fail form_runs, but each one behind it
    // is.
    bool after_widest = false;
    for (vectors::VectorForm form : vectors::BUILT_FORMS) {
        if (after_widest) {
            EXPECT_FALSE(vectors::form_runs(form)) << vectors::form_name(form);
        }
        after_widest = after_widest || form == widest;
    }
    // The address of eq_mask64 stands for the whole entry, as each form has its own copy of the
    // wrapper. The choice made by widest() must be the last entry that runnable_forms() kept.
    EXPECT_EQ(vectors::widest(FORM_OPERATIONS).eq_mask64, runnable_forms().back().value.eq_mask64);
}

} // namespace
