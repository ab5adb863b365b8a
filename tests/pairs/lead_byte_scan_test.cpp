// The lead byte scan of every vector form this machine runs, and the look-up
// by last byte, against the plain definitions, at every position and
// alignment of the vector blocks.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pairs/rendering_pass.h"
#include "support/guarded_bytes.h"

namespace {

using typo_pairs::PAIR_LEAD_BYTE;

#define TYPOTRIP_VECTOR_KERNEL "pairs/rendering_kernel.h"
#include "vectors/each_form.h"

using LeadByteScan = const std::uint8_t* (*)(const std::uint8_t*, const std::uint8_t*);
constexpr vectors::FormTable<LeadByteScan> FORM_SCANS = TYPOTRIP_FORM_TABLE(find_lead_byte);

struct NamedScan {
    const char* name;
    LeadByteScan scan;
};

std::vector<NamedScan> runnable_scans() {
    std::vector<NamedScan> scans;
    for (const auto& entry : FORM_SCANS)
        if (vectors::form_runs(entry.form))
            scans.push_back({vectors::form_name(entry.form), entry.value});
    return scans;
}

// The first lead byte in [from, end), one byte at a time.
const std::uint8_t* first_lead(const std::uint8_t* from, const std::uint8_t* end) {
    while (from != end && *from != PAIR_LEAD_BYTE)
        ++from;
    return from;
}

// Bytes close to the lead byte in value or in bits, none of them a lead byte.
constexpr std::uint8_t NEAR_MISSES[] = {0x62, 0xE0, 0xE1, 0xE3, 0xF2, 0xC2, 0xA2, 0x80, 0x00, 0xFF};

class FindLeadByte : public ::testing::TestWithParam<NamedScan> {
protected:
    const std::uint8_t* find_lead_byte(const std::uint8_t* from, const std::uint8_t* end) const {
        return GetParam().scan(from, end);
    }
};

TEST_P(FindLeadByte, FindsTheFirstLeadAtEveryPositionAndAlignment) {
    constexpr std::size_t LONGEST = 200; // three blocks of 64 and a tail
    constexpr std::size_t ALIGNMENTS = 16;
    for (std::size_t size = 0; size <= LONGEST; ++size) {
        // Exactly `size` bytes, so that a read past the end faults.
        GuardedBytes guarded(size);
        std::uint8_t* bytes = guarded.data();
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = NEAR_MISSES[i % std::size(NEAR_MISSES)];
        const std::uint8_t* end = bytes + size;
        for (std::size_t start = 0; start <= std::min(size, ALIGNMENTS); ++start) {
            const std::uint8_t* from = bytes + start;
            ASSERT_EQ(find_lead_byte(from, end), end) << "no lead in " << size << " bytes from " << start;
            for (std::size_t lead = start; lead < size; ++lead) {
                bytes[lead] = PAIR_LEAD_BYTE;
                // A second lead further on must not be taken for the first.
                const std::size_t later = lead + 1 + (lead * 7) % 70;
                if (later < size)
                    bytes[later] = PAIR_LEAD_BYTE;
                ASSERT_EQ(find_lead_byte(from, end), first_lead(from, end))
                    << size << " bytes from " << start << ", lead at " << lead;
                bytes[lead] = NEAR_MISSES[lead % std::size(NEAR_MISSES)];
                if (later < size)
                    bytes[later] = NEAR_MISSES[later % std::size(NEAR_MISSES)];
            }
        }
    }
}

TEST_P(FindLeadByte, EveryLeadOfAWindowInTurn) {
    // Stepping from one lead to the next, as a renderer does, visits all.
    std::vector<std::uint8_t> bytes(4096 + 5);
    std::vector<std::size_t> leads;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool lead = (i * i) % 37 == 3 || i % 61 == 0;
        bytes[i] = lead ? PAIR_LEAD_BYTE : NEAR_MISSES[i % std::size(NEAR_MISSES)];
        if (lead)
            leads.push_back(i);
    }
    std::vector<std::size_t> found;
    const std::uint8_t* end = bytes.data() + bytes.size();
    for (const std::uint8_t* at = find_lead_byte(bytes.data(), end); at != end; at = find_lead_byte(at + 1, end))
        found.push_back(static_cast<std::size_t>(at - bytes.data()));
    EXPECT_EQ(found, leads);
}

INSTANTIATE_TEST_SUITE_P(Each, FindLeadByte, ::testing::ValuesIn(runnable_scans()),
                         [](const ::testing::TestParamInfo<NamedScan>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(PairEndingWith, AgreesWithThePairTableForEveryByte) {
    for (unsigned last = 0; last < 256; ++last) {
        const auto byte = static_cast<std::uint8_t>(last);
        EXPECT_EQ(typo_pairs::pair_ending_with(byte), typo_pairs::pair_of_character(typo_pairs::pair_character(byte)))
            << "last byte " << last;
    }
}

} // namespace
