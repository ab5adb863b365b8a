// Marking a stretch of text at once: the log entry of every byte that can be
// judged, '1' where the byte and the next one form one of the six digraphs.
// The digraphs of a block are found by typo_pairs' digraph_mask_kernel.h;
// the marking loop over the vector forms is in digraph_log_kernel.h; this header
// has what every form shares.
#ifndef TYPOTRIP_DIGRAPH_MARKS_H
#define TYPOTRIP_DIGRAPH_MARKS_H

#include <cstddef>
#include <cstdint>

#include "digraph_log/digraph_log.h"
#include "pairs/digraph_mask.h"
#include "pairs/typo_pairs.h"
#include "vectors/vectors.h"

namespace digraph_log {

using typo_pairs::LOG_ONE;
using typo_pairs::LOG_ZERO;

// entries[i] = LOG_ONE when bytes[i] and bytes[i + 1] form a digraph,
// else LOG_ZERO, for i < n; reads the n + 1 bytes bytes[0] to bytes[n].
using MarkFunction = void (*)(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries);

// The marking loop of every vector form of this build, for the tests that
// hold each one the processor runs to the definition.
const vectors::FormTable<MarkFunction>& mark_forms();

// A lane that matched is all ones: its lowest bit turns LOG_ZERO into LOG_ONE.
inline constexpr std::uint8_t LOG_ONE_BIT = LOG_ZERO ^ LOG_ONE;
static_assert(LOG_ONE_BIT == 1 && (LOG_ZERO & LOG_ONE_BIT) == 0);

// The entries of bytes[from..n) one byte at a time.
inline void mark_bytes(const std::uint8_t* bytes, std::size_t from, std::size_t n, std::uint8_t* entries) {
    for (std::size_t i = from; i < n; ++i)
        entries[i] = typo_pairs::is_digraph(bytes[i], bytes[i + 1]) ? LOG_ONE : LOG_ZERO;
}

} // namespace digraph_log

#endif
