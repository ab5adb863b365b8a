// typo-origins: the origin log of a typographic text's ASCII rendering, one
// entry per byte of the rendering, '1' at the first byte of every digraph
// that stands for one of the six typographic characters.
#ifndef TYPOTRIP_TYPO_ORIGINS_H
#define TYPOTRIP_TYPO_ORIGINS_H

#include "stream.h"

namespace typo_origins {

// Reads the UTF-8 text on CHANNEL_IN1 and writes the origin log on CHANNEL_OUT.
void filter_body(StreamContext* context);

} // namespace typo_origins

#endif
