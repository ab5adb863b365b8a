// Marking a stretch of text at once: the log entry of every byte that can be
// judged, '1' where the byte and the next one form one of the six digraphs.
// Of the six, four are a byte doubled ("--", "==", "``", "''") and two are
// mixed ("<\"", "\">"); every first byte has exactly one second byte that
// completes it. The marking loop over the vector forms is in
// digraph_kernel.h; this header has what every form shares.
#ifndef TYPOTRIP_DIGRAPH_MARKS_H
#define TYPOTRIP_DIGRAPH_MARKS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "digraph_log.h"
#include "vectors.h"

namespace digraph_log {

// entries[i] = LOG_DIGRAPH when bytes[i] and bytes[i + 1] form a digraph,
// else LOG_PLAIN, for i < n; reads the n + 1 bytes bytes[0] to bytes[n].
using MarkFunction = void (*)(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries);

// The marking loop of every vector form of this build, for the tests that
// hold each one the processor runs to the definition.
const vectors::FormTable<MarkFunction>& mark_forms();

// The second byte that completes a digraph begun by each byte value, or
// NO_SECOND (which no byte equals) for bytes that begin none.
inline constexpr std::uint16_t NO_SECOND = 0x100;

inline constexpr std::array<std::uint16_t, 256> SECOND_BYTE = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::uint16_t& entry : table)
        entry = NO_SECOND;
    for (const std::uint16_t pair : PAIR_REGISTER_VALUES)
        table[pair >> 8] = pair & 0xFF;
    return table;
}();

static_assert(SECOND_BYTE['-'] == '-' && SECOND_BYTE['<'] == '"' && SECOND_BYTE['"'] == '>' &&
                  SECOND_BYTE['a'] == NO_SECOND,
              "the table must follow the pair table");

// Byte values the block loop compares with; the pair table must match them.
inline constexpr std::uint8_t DASH = '-';
inline constexpr std::uint8_t EQUALS = '=';
inline constexpr std::uint8_t GRAVE = '`';
inline constexpr std::uint8_t APOSTROPHE = '\'';
inline constexpr std::uint8_t LESS = '<';
inline constexpr std::uint8_t QUOTE = '"';
inline constexpr std::uint8_t GREATER = '>';
// '-' and '=' differ only in this bit, so one comparison after setting it finds both.
inline constexpr std::uint8_t DASH_EQUALS_BIT = 0x10;
static_assert((DASH | DASH_EQUALS_BIT) == EQUALS);
static_assert(PAIR_REGISTER_VALUES[0] == DASH * 0x101 && PAIR_REGISTER_VALUES[1] == EQUALS * 0x101 &&
              PAIR_REGISTER_VALUES[2] == GRAVE * 0x101 && PAIR_REGISTER_VALUES[3] == APOSTROPHE * 0x101 &&
              PAIR_REGISTER_VALUES[4] == (LESS << 8 | QUOTE) && PAIR_REGISTER_VALUES[5] == (QUOTE << 8 | GREATER));
// A lane that matched is all ones: its lowest bit turns LOG_PLAIN into LOG_DIGRAPH.
inline constexpr std::uint8_t LOG_DIGRAPH_BIT = LOG_PLAIN ^ LOG_DIGRAPH;
static_assert(LOG_DIGRAPH_BIT == 1 && (LOG_PLAIN & LOG_DIGRAPH_BIT) == 0);

// The entries of bytes[from..n) one byte at a time.
inline void mark_bytes(const std::uint8_t* bytes, std::size_t from, std::size_t n, std::uint8_t* entries) {
    for (std::size_t i = from; i < n; ++i)
        entries[i] = SECOND_BYTE[bytes[i]] == bytes[i + 1] ? LOG_DIGRAPH : LOG_PLAIN;
}

} // namespace digraph_log

#endif
