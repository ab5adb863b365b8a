// The six typographic characters and their ASCII digraphs, in the order in
// which the filters test them.
#ifndef TYPOTRIP_TYPO_PAIRS_H
#define TYPOTRIP_TYPO_PAIRS_H

#include <cstdint>

namespace typo_pairs {

// Every character of the table is three UTF-8 bytes: these two, then its own.
inline constexpr std::uint8_t PAIR_LEAD_BYTE = 0xE2;
inline constexpr std::uint8_t PAIR_SECOND_BYTE = 0x80;
inline constexpr int PAIR_CHARACTER_LENGTH = 3;
inline constexpr int PAIR_DIGRAPH_LENGTH = 2;

struct TypoPair {
    std::uint8_t digraph[PAIR_DIGRAPH_LENGTH];
    std::uint32_t character; // the three UTF-8 bytes, the first in the high eight bits
};

inline constexpr int PAIR_COUNT = 6;
inline constexpr TypoPair PAIR_TABLE[PAIR_COUNT] = {
    {{'-', '-'}, 0xE28093},  // U+2013 en dash
    {{'=', '='}, 0xE28094},  // U+2014 em dash
    {{'`', '`'}, 0xE28098},  // U+2018 left single quotation mark
    {{'\'', '\''}, 0xE28099}, // U+2019 right single quotation mark
    {{'<', '"'}, 0xE2809C},  // U+201C left double quotation mark
    {{'"', '>'}, 0xE2809D},  // U+201D right double quotation mark
};

// The value a two-byte shift register holds right after taking the pair's
// digraph: the first byte in the high eight bits.
constexpr std::uint16_t digraph_register(const TypoPair& pair) {
    return static_cast<std::uint16_t>(pair.digraph[0] << 8 | pair.digraph[1]);
}

// The byte of the pair's character that follows the lead and second bytes.
constexpr std::uint8_t character_last_byte(const TypoPair& pair) { return static_cast<std::uint8_t>(pair.character); }

// The three bytes of a character whose first two are the lead and second bytes.
constexpr std::uint32_t pair_character(std::uint8_t last) {
    return std::uint32_t{PAIR_LEAD_BYTE} << 16 | std::uint32_t{PAIR_SECOND_BYTE} << 8 | last;
}

// The pair whose character is these three bytes (first in the high bits), or
// nullptr; the pairs are tested in table order.
constexpr const TypoPair* pair_of_character(std::uint32_t bytes) {
    for (const TypoPair& pair : PAIR_TABLE)
        if (pair.character == bytes)
            return &pair;
    return nullptr;
}

// The filters rely on this shape: every character begins with the lead and
// second bytes, and every digraph byte is ASCII, below every byte of a character.
constexpr bool pair_table_is_well_formed() {
    for (const TypoPair& pair : PAIR_TABLE) {
        if (pair.character >> 8 != pair_character(0) >> 8 || (pair.character & 0xFF) < 0x80)
            return false;
        for (std::uint8_t byte : pair.digraph)
            if (byte >= 0x80)
                return false;
    }
    return true;
}

// The step-by-step bodies count positions in 32 bits that may wrap: they use
// only the counters' differences and low bits. Their near-wrap variants start
// the counters here, 100 positions short of 2^32 and off a ring boundary, so
// that the counters wrap while the first positions are still held back.
inline constexpr std::uint32_t NEAR_WRAP_POSITION = 0xFFFFFF9C;

static_assert(pair_table_is_well_formed());
static_assert(pair_of_character(pair_character(0x93)) == &PAIR_TABLE[0]);
static_assert(pair_of_character(pair_character(0xA6)) == nullptr); // the ellipsis is not in the table

} // namespace typo_pairs

#endif
