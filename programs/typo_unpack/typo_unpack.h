// typo-unpack: a typographic text rebuilt from its ASCII rendering and the
// choice log of that rendering, without a backward log: the digraph
// occurrences are found as the rendering is read.
#ifndef TYPOTRIP_TYPO_UNPACK_H
#define TYPOTRIP_TYPO_UNPACK_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace typo_unpack {

// Every body reads the rendering on CHANNEL_IN1 and its choice log on
// CHANNEL_IN2, and writes on CHANNEL_OUT the text in which every digraph
// occurrence whose entry is '1' is replaced by its character. Entries are
// taken in order, one per occurrence, overlapping ones included; of two
// overlapping digraphs the left one is replaced when chosen, and the right
// one then only takes its entry. Where the choice log has ended, or holds
// anything but '1', the digraph stays. They write the same bytes, in the
// same full output windows.

// The body the program runs: whole windows at a time, scanned with the
// widest vector instructions the processor has.
void filter_body(StreamContext* context);

// One byte at a time, with one byte of look-ahead: the reference.
void reference_body(StreamContext* context);

// Every body of this filter, for the tests, the fuzz targets and the
// benchmark: reference_body first, then filter_body in each vector form
// this machine runs, narrowest first, named by the form.
std::span<const vectors::NamedBody> bodies();

} // namespace typo_unpack

#endif
