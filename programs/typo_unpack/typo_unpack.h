// typo-unpack: a typographic text rebuilt from its ASCII rendering and the
// choice log of that rendering, without a backward log: the digraph
// occurrences are found as the rendering is read.
#ifndef TYPOTRIP_TYPO_UNPACK_H
#define TYPOTRIP_TYPO_UNPACK_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace typo_unpack {

// Every body (bodies/body_list.h) reads the rendering on CHANNEL_IN1 and its
// choice log on CHANNEL_IN2, and writes on CHANNEL_OUT the text in which
// every digraph occurrence whose entry is '1' is replaced by its character.
// Entries are taken in order, one per occurrence, overlapping ones included;
// of two overlapping digraphs the left one is replaced when chosen, and the
// right one then only takes its entry. Where the choice log has ended, or
// holds anything but '1', the digraph stays. They write the same bytes, in
// the same full output windows.
//
// filter_body takes whole windows at a time, scanned with vector
// instructions; reference_body takes one byte at a time, with one byte of
// look-ahead.
TYPOTRIP_DECLARE_BODIES();

} // namespace typo_unpack

#endif
