// digraph-log: the backward log of an ASCII text, '1' at the first byte of
// every typewriter digraph and '0' at every other byte.
#ifndef TYPOTRIP_DIGRAPH_LOG_H
#define TYPOTRIP_DIGRAPH_LOG_H

#include <cstdint>
#include <span>

#include "bodies/body_list.h"
#include "pairs/typo_pairs.h"
#include "runtime/stream.h"

namespace digraph_log {

// Per-position entries live in a ring indexed by the position's low eight
// bits; an entry is written out only once DELAY_WINDOW positions are held.
inline constexpr std::uint32_t LOG_RING_SIZE = 256;
inline constexpr std::uint32_t DELAY_WINDOW = 128;

// The bodies (bodies/body_list.h) read the text on CHANNEL_IN1 and write its
// backward log, one entry per byte, on CHANNEL_OUT. reference_body takes one
// byte and writes at most one entry per step. filter_body marks whole windows
// at once (with vector instructions where the machine has them) and writes the
// log in bulk, but yields exactly the codes of reference_body, at the same
// points: it holds back the entries of the last DELAY_WINDOW - 1 positions
// like it does.
TYPOTRIP_DECLARE_BODIES();

} // namespace digraph_log

#endif
