// typo-origins: the origin log of a typographic text's ASCII rendering, one
// entry per byte of the rendering, '1' at the first byte of every digraph
// that stands for one of the six typographic characters.
#ifndef TYPOTRIP_TYPO_ORIGINS_H
#define TYPOTRIP_TYPO_ORIGINS_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace typo_origins {

// Reads the UTF-8 text on CHANNEL_IN1 and writes the origin log on CHANNEL_OUT.
// The body the program runs: it scans whole windows and writes in bulk.
void filter_body(StreamContext* context);

// The same log, one byte step at a time with a delay window of 128 entries:
// the reference that filter_body is held to.
void reference_body(StreamContext* context);

// reference_body with its position counters started at
// typo_pairs::NEAR_WRAP_POSITION, so that they wrap within a short text; the
// tests hold it to reference_body.
void reference_body_near_wrap(StreamContext* context);

// Every body of this filter, for the tests, the fuzz targets and the
// benchmark: reference_body first, then filter_body in each vector form
// this machine runs, narrowest first, named by the form.
std::span<const vectors::NamedBody> bodies();

} // namespace typo_origins

#endif
