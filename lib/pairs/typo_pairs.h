// The six typographic characters and their ASCII digraphs, in the order in
// which the filters test them; the look-ups the filters derive from them; and
// the two entries of every log.
#ifndef TYPOTRIP_TYPO_PAIRS_H
#define TYPOTRIP_TYPO_PAIRS_H

#include <array>
#include <cstddef>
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
    {{'-', '-'}, 0xE28093},   // U+2013 en dash
    {{'=', '='}, 0xE28094},   // U+2014 em dash
    {{'`', '`'}, 0xE28098},   // U+2018 left single quotation mark
    {{'\'', '\''}, 0xE28099}, // U+2019 right single quotation mark
    {{'<', '"'}, 0xE2809C},   // U+201C left double quotation mark
    {{'"', '>'}, 0xE2809D},   // U+201D right double quotation mark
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

// ---- Look-ups derived from the table -------------------------------------------

inline constexpr std::size_t BYTE_VALUES = 256;

// The register value of each pair's digraph, in table order.
inline constexpr std::array<std::uint16_t, PAIR_COUNT> DIGRAPH_REGISTERS = [] {
    std::array<std::uint16_t, PAIR_COUNT> registers{};
    for (std::size_t k = 0; k < PAIR_COUNT; ++k)
        registers[k] = digraph_register(PAIR_TABLE[k]);
    return registers;
}();
static_assert(DIGRAPH_REGISTERS[0] == 0x2D2D && DIGRAPH_REGISTERS[5] == 0x223E); // "--" first, "\">" last

// The three bytes of the pair's character, first to last.
constexpr std::array<std::uint8_t, PAIR_CHARACTER_LENGTH> character_bytes(const TypoPair& pair) {
    std::array<std::uint8_t, PAIR_CHARACTER_LENGTH> bytes{};
    for (std::size_t i = 0; i < PAIR_CHARACTER_LENGTH; ++i)
        bytes[i] = static_cast<std::uint8_t>(pair.character >> (8 * (PAIR_CHARACTER_LENGTH - 1 - i)));
    return bytes;
}

// By a digraph's first byte: the second byte that completes it, and the
// last byte of the character it stands for. No two digraphs share a first
// byte, so a byte begins at most one; one that begins none has NO_SECOND_BYTE,
// which no byte equals, and a last byte of 0.
inline constexpr std::uint16_t NO_SECOND_BYTE = 0x100;

struct DigraphStarts {
    std::array<std::uint16_t, BYTE_VALUES> second;
    std::array<std::uint8_t, BYTE_VALUES> character_last;
};

inline constexpr DigraphStarts DIGRAPH_STARTS = [] {
    DigraphStarts starts{};
    for (std::uint16_t& second : starts.second)
        second = NO_SECOND_BYTE;
    for (const TypoPair& pair : PAIR_TABLE) {
        starts.second[pair.digraph[0]] = pair.digraph[1];
        starts.character_last[pair.digraph[0]] = character_last_byte(pair);
    }
    return starts;
}();

constexpr bool one_digraph_per_first_byte() {
    int starting = 0;
    for (std::uint16_t second : DIGRAPH_STARTS.second)
        starting += second != NO_SECOND_BYTE;
    return starting == PAIR_COUNT;
}
static_assert(one_digraph_per_first_byte(), "two digraphs begin with the same byte");
static_assert(DIGRAPH_STARTS.second['-'] == '-' && DIGRAPH_STARTS.second['<'] == '"' &&
              DIGRAPH_STARTS.second['"'] == '>' && DIGRAPH_STARTS.second['a'] == NO_SECOND_BYTE);

// By the last byte of a character whose first two are the lead and second
// bytes: its pair, or nullptr. The same answer as pair_of_character, by one
// look-up.
inline constexpr std::array<const TypoPair*, BYTE_VALUES> PAIRS_BY_LAST_BYTE = [] {
    std::array<const TypoPair*, BYTE_VALUES> pairs{};
    for (unsigned last = 0; last < pairs.size(); ++last)
        pairs[last] = pair_of_character(pair_character(static_cast<std::uint8_t>(last)));
    return pairs;
}();

inline const TypoPair* pair_ending_with(std::uint8_t last) { return PAIRS_BY_LAST_BYTE[last]; }

static_assert(PAIRS_BY_LAST_BYTE[0x93] == &PAIR_TABLE[0]);
static_assert(PAIRS_BY_LAST_BYTE[0x9D] == &PAIR_TABLE[5]);
static_assert(PAIRS_BY_LAST_BYTE[0xA6] == nullptr);

// ---- Logs ------------------------------------------------------------------------

// The two entries of every log: LOG_ONE marks a position (the first byte of a
// digraph in the backward and origin logs, a chosen replacement in the choice
// log), LOG_ZERO is every other. The filters that read a log test its entries
// against LOG_ONE (log-project's mismatch against both).
inline constexpr std::uint8_t LOG_ZERO = '0';
inline constexpr std::uint8_t LOG_ONE = '1';

} // namespace typo_pairs

#endif
