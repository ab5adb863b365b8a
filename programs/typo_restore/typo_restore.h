// typo-restore: rebuilds a typographic UTF-8 text from its ASCII form, the
// backward log of that form and a choice log.
#ifndef TYPOTRIP_TYPO_RESTORE_H
#define TYPOTRIP_TYPO_RESTORE_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace typo_restore {

// Every body here (bodies/body_list.h) reads the ASCII text on CHANNEL_IN1,
// its backward log on CHANNEL_IN2 and the choice log on CHANNEL_IN3, and
// writes on CHANNEL_OUT the text in which every chosen digraph is replaced by
// the UTF-8 bytes of its character. They write the same bytes in the same
// output pieces, and each reads exactly as much of every input as the others.
//
// filter_body takes whole windows at a time, scans the backward log with
// vector instructions where the machine has them, and copies runs of text
// without a chosen digraph to the output in one piece. reference_body takes
// one text byte per step, with a 128-position delay window, and a rewind by
// two positions for every replacement.
TYPOTRIP_DECLARE_BODIES();

// reference_body with its position counters started at
// typo_pairs::NEAR_WRAP_POSITION, so that they wrap within a short text; the
// tests hold it to reference_body.
void reference_body_near_wrap(StreamContext* context);

} // namespace typo_restore

#endif
