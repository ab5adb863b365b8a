// typo-origins: the origin log of a typographic text's ASCII rendering, one
// entry per byte of the rendering, '1' at the first byte of every digraph
// that stands for one of the six typographic characters.
#ifndef TYPOTRIP_TYPO_ORIGINS_H
#define TYPOTRIP_TYPO_ORIGINS_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace typo_origins {

// The bodies (bodies/body_list.h) read the UTF-8 text on CHANNEL_IN1 and
// write the origin log on CHANNEL_OUT. filter_body scans whole windows and
// writes in bulk; reference_body makes the log one byte step at a time, with
// a delay window of 128 entries.
TYPOTRIP_DECLARE_BODIES();

// reference_body with its position counters started at
// typo_pairs::NEAR_WRAP_POSITION, so that they wrap within a short text; the
// tests hold it to reference_body.
void reference_body_near_wrap(StreamContext* context);

} // namespace typo_origins

#endif
