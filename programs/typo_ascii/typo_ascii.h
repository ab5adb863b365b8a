// typo-ascii: the ASCII rendering of a typographic text, in which each of the
// six characters is replaced by its digraph and every other byte is kept.
#ifndef TYPOTRIP_TYPO_ASCII_H
#define TYPOTRIP_TYPO_ASCII_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace typo_ascii {

// Reads the UTF-8 text on CHANNEL_IN1 and writes its ASCII rendering on CHANNEL_OUT.
// The body the program runs: it scans whole windows and copies in bulk.
void filter_body(StreamContext* context);

// The same rendering through a byte-by-byte state machine: the reference
// that filter_body is held to.
void reference_body(StreamContext* context);

// Every body of this filter, for the tests, the fuzz targets and the
// benchmark: reference_body first, then filter_body in each vector form
// this machine runs, narrowest first, named by the form.
std::span<const vectors::NamedBody> bodies();

} // namespace typo_ascii

#endif
