// typo-ascii: the ASCII rendering of a typographic text, in which each of the
// six characters is replaced by its digraph and every other byte is kept.
#ifndef TYPOTRIP_TYPO_ASCII_H
#define TYPOTRIP_TYPO_ASCII_H

#include "stream.h"

namespace typo_ascii {

// Reads the UTF-8 text on CHANNEL_IN1 and writes its ASCII rendering on CHANNEL_OUT.
// The body the program runs: it scans whole windows and copies in bulk.
void filter_body(StreamContext* context);

// The same rendering through a byte-by-byte state machine: the reference
// that filter_body is held to.
void reference_body(StreamContext* context);

// filter_body with SSE2 alone, as x86-64 processors without AVX2 run it, and
// with no vector instructions, as other machines run it; on every machine,
// so that the tests hold each path to the reference.
void sse2_body(StreamContext* context);
void portable_body(StreamContext* context);

} // namespace typo_ascii

#endif
