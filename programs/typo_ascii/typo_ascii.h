// typo-ascii: the ASCII rendering of a typographic text, in which each of the
// six characters is replaced by its digraph and every other byte is kept.
#ifndef TYPOTRIP_TYPO_ASCII_H
#define TYPOTRIP_TYPO_ASCII_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace typo_ascii {

// The bodies (bodies/body_list.h) read the UTF-8 text on CHANNEL_IN1 and
// write its ASCII rendering on CHANNEL_OUT. filter_body scans whole windows
// and copies in bulk; reference_body renders through a byte-by-byte state
// machine.
TYPOTRIP_DECLARE_BODIES();

} // namespace typo_ascii

#endif
