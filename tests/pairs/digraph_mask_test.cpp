// The digraph masks and counts of every vector form this machine runs,
// against the pair table: every pair of byte values at every position of a
// block, and counts over ranges of every length that end where the memory does.
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pairs/digraph_mask.h"
#include "support/guarded_bytes.h"

namespace {

// Names the header that each_form.h includes for each form, so it has to be defined before that
// include.
#define TYPOTRIP_VECTOR_KERNEL "digraph_mask_test_kernel.h"
#include "vectors/each_form.h"

// One vector form as a test parameter: its name for the listings, and the mask and count functions
// compiled for it.
struct MaskForm {
    const char* name;
    vectors::Mask (*mask)(const std::uint8_t*);
    std::uint64_t (*count)(const std::uint8_t*, std::size_t);
};

using MaskFunction = vectors::Mask (*)(const std::uint8_t*);
using CountFunction = std::uint64_t (*)(const std::uint8_t*, std::size_t);
// Both tables come from the same macro, so index k stands for the same form in each.
// runnable_forms() relies on this when it joins them.
constexpr vectors::FormTable<MaskFunction> MASK_FORMS = TYPOTRIP_FORM_TABLE(digraph_mask_of);
constexpr vectors::FormTable<CountFunction> COUNT_FORMS = TYPOTRIP_FORM_TABLE(count_digraphs);

std::vector<MaskForm> runnable_forms() {
    std::vector<MaskForm> forms;
    // Forms this machine cannot run are left out here, because calling one could stop the whole
    // test program on an illegal instruction.
    for (std::size_t k = 0; k < MASK_FORMS.size(); ++k)
        if (vectors::form_runs(MASK_FORMS[k].form))
            forms.push_back({vectors::form_name(MASK_FORMS[k].form), MASK_FORMS[k].value, COUNT_FORMS[k].value});
    return forms;
}

// The definition: a and b form a digraph when the pair table has "ab".
bool in_pair_table(std::uint8_t a, std::uint8_t b) {
    for (const typo_pairs::TypoPair& pair : typo_pairs::PAIR_TABLE)
        if (pair.digraph[0] == a && pair.digraph[1] == b)
            return true;
    return false;
}

// A form in the test listings: its name.
void PrintTo(const MaskForm& form, std::ostream* os) { *os << form.name; }

class DigraphMask : public ::testing::TestWithParam<MaskForm> {};

TEST_P(DigraphMask, HasBitIWherePairIIsADigraphForEveryPairOfBytes) {
    // Bit i needs bytes i and i + 1, so a mask of SPAN bits reads SPAN + 1 bytes.
    constexpr int SPAN = typo_pairs::DIGRAPH_MASK_SPAN;
    std::uint8_t block[SPAN + 1];
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            // The position moves on by one with each b, wrapping at SPAN. It is at most SPAN - 1,
            // so b at at + 1 still fits in the block.
            const int at = static_cast<int>((a * 7 + b) % SPAN);
            for (int i = 0; i <= SPAN; ++i)
                block[i] = 'x';
            block[at] = static_cast<std::uint8_t>(a);
            block[at + 1] = static_cast<std::uint8_t>(b);
            // The whole mask is compared, so a stray bit for the filler or for the pairs formed
            // with the neighbouring 'x' also fails.
            std::uint64_t expected = 0;
            for (int i = 0; i < SPAN; ++i)
                expected |= std::uint64_t{in_pair_table(block[i], block[i + 1])} << i;
            ASSERT_EQ(GetParam().mask(block), expected) << "bytes " << a << ", " << b << " at " << at;
        }
    }
}

TEST_P(DigraphMask, CountsEveryOccurrenceAndReadsNothingPastTheRange) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(3);
    constexpr char BYTES[] = "-=`'<\">a\xE2";
    for (std::size_t size = 0; size <= 200; ++size) {
        GuardedBytes guarded(size); // a read past the end faults
        std::uint8_t* bytes = guarded.data();
        // The - 1 leaves out the literal's terminating zero: sizeof is 10, so the index runs from
        // 0 to 8.
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(BYTES[random() % (sizeof BYTES - 1)]);
        std::uint64_t expected = 0;
        // Written as i + 1 < size because size - 1 would wrap around at size 0. Overlapping pairs
        // each count: three bytes hold two.
        for (std::size_t i = 0; i + 1 < size; ++i)
            expected += in_pair_table(bytes[i], bytes[i + 1]);
        ASSERT_EQ(GetParam().count(bytes, size), expected) << size << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Each, DigraphMask, ::testing::ValuesIn(runnable_forms()),
                         [](const ::testing::TestParamInfo<MaskForm>& param_info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits or underscores.
                             return std::string(param_info.param.name);
                         });

TEST(IsDigraph, AgreesWithThePairTableForEveryPairOfBytes) {
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            ASSERT_EQ(typo_pairs::is_digraph(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)),
                      in_pair_table(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)))
                << a << ", " << b;
}

// Only the first byte is passed, so pairs that share a first byte must also share their character.
TEST(CharacterOfDigraph, IsThePairsCharacter) {
    for (const typo_pairs::TypoPair& pair : typo_pairs::PAIR_TABLE)
        EXPECT_EQ(typo_pairs::character_of_digraph(pair.digraph[0]), pair.character);
}

} // namespace
