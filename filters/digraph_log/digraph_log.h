// digraph-log: the backward log of an ASCII text, '1' at the first byte of
// every typewriter digraph and '0' at every other byte.
#ifndef TYPOTRIP_DIGRAPH_LOG_H
#define TYPOTRIP_DIGRAPH_LOG_H

#include <array>
#include <cstdint>
#include <span>

#include "body_list.h"
#include "stream.h"
#include "typo_pairs.h"

namespace digraph_log {

// The six digraphs, in the order in which they are tested, as the value a
// two-byte shift register holds right after taking them (first byte high).
inline constexpr int PAIR_COUNT = typo_pairs::PAIR_COUNT;
inline constexpr std::array<std::uint16_t, PAIR_COUNT> PAIR_REGISTER_VALUES = [] {
    std::array<std::uint16_t, PAIR_COUNT> values{};
    for (int pair = 0; pair < PAIR_COUNT; ++pair)
        values[pair] = typo_pairs::digraph_register(typo_pairs::PAIR_TABLE[pair]);
    return values;
}();
static_assert(PAIR_REGISTER_VALUES[0] == 0x2D2D && PAIR_REGISTER_VALUES[5] == 0x223E); // "--" first, "\">" last

// Log entries.
inline constexpr std::uint8_t LOG_PLAIN = '0';
inline constexpr std::uint8_t LOG_DIGRAPH = '1';

// Per-position entries live in a ring indexed by the position's low eight
// bits; an entry is written out only once DELAY_WINDOW positions are held.
inline constexpr std::uint32_t LOG_RING_SIZE = 256;
inline constexpr std::uint32_t DELAY_WINDOW = 128;

// Reads the text on CHANNEL_IN1 and writes its backward log, one entry per
// byte, on CHANNEL_OUT. It marks whole windows at once (with vector
// instructions where the machine has them) and writes the log in bulk, but
// yields exactly the codes of reference_body, at the same points: it holds
// back the entries of the last DELAY_WINDOW - 1 positions like it does.
void filter_body(StreamContext* context);

// The step-by-step body, one byte and at most one entry per step: the
// definition that filter_body is held to.
void reference_body(StreamContext* context);

// Every body of this filter, for the tests, the fuzz targets and the
// benchmark: reference_body first, then filter_body in each vector form
// this machine runs, narrowest first, named by the form.
std::span<const vectors::NamedBody> bodies();

} // namespace digraph_log

#endif
