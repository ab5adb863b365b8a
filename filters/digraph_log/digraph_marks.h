// Marking a stretch of text at once: the log entry of every byte that can be
// judged, '1' where the byte and the next one form one of the six digraphs.
// Of the six, four are a byte doubled ("--", "==", "``", "''") and two are
// mixed ("<\"", "\">"); every first byte has exactly one second byte that
// completes it. The marking loop over the vector forms is in
// digraph_kernel.h; this header has what every form shares.
#ifndef TYPOTRIP_DIGRAPH_MARKS_H
#define TYPOTRIP_DIGRAPH_MARKS_H

#include <cstddef>
#include <cstdint>

#include "digraph_log.h"
#include "typo_pairs.h"
#include "vectors.h"

namespace digraph_log {

using typo_pairs::DIGRAPH_REGISTERS;
using typo_pairs::LOG_ONE;
using typo_pairs::LOG_ZERO;

// entries[i] = LOG_ONE when bytes[i] and bytes[i + 1] form a digraph,
// else LOG_ZERO, for i < n; reads the n + 1 bytes bytes[0] to bytes[n].
using MarkFunction = void (*)(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries);

// The marking loop of every vector form of this build, for the tests that
// hold each one the processor runs to the definition.
const vectors::FormTable<MarkFunction>& mark_forms();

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
static_assert(DIGRAPH_REGISTERS[0] == DASH * 0x101 && DIGRAPH_REGISTERS[1] == EQUALS * 0x101 &&
              DIGRAPH_REGISTERS[2] == GRAVE * 0x101 && DIGRAPH_REGISTERS[3] == APOSTROPHE * 0x101 &&
              DIGRAPH_REGISTERS[4] == (LESS << 8 | QUOTE) && DIGRAPH_REGISTERS[5] == (QUOTE << 8 | GREATER));
// A lane that matched is all ones: its lowest bit turns LOG_ZERO into LOG_ONE.
inline constexpr std::uint8_t LOG_ONE_BIT = LOG_ZERO ^ LOG_ONE;
static_assert(LOG_ONE_BIT == 1 && (LOG_ZERO & LOG_ONE_BIT) == 0);

// The entries of bytes[from..n) one byte at a time.
inline void mark_bytes(const std::uint8_t* bytes, std::size_t from, std::size_t n, std::uint8_t* entries) {
    for (std::size_t i = from; i < n; ++i)
        entries[i] = typo_pairs::DIGRAPH_STARTS.second[bytes[i]] == bytes[i + 1] ? LOG_ONE : LOG_ZERO;
}

} // namespace digraph_log

#endif
