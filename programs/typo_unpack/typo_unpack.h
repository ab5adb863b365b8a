// typo-unpack: a typographic text rebuilt from its ASCII rendering and the
// choice log of that rendering, without a backward log: the digraph
// occurrences are found as the rendering is read.
#ifndef TYPOTRIP_TYPO_UNPACK_H
#define TYPOTRIP_TYPO_UNPACK_H

#include <cstdint>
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

// What the last body run made of the choice log: the entries its digraphs
// took (one past the log's end counts too), and whether an entry it read was
// neither '0' nor '1'. A packed file's log is right when it held exactly the
// entries taken and no other byte: the program's check when it writes a file
// that it links only at the end.
struct EntryTally {
    std::uint64_t taken;
    bool other;
};
extern EntryTally entry_tally;

} // namespace typo_unpack

#endif
