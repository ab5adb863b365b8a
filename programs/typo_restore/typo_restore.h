// typo-restore: rebuilds a typographic UTF-8 text from its ASCII form, the
// backward log of that form and a choice log.
#ifndef TYPOTRIP_TYPO_RESTORE_H
#define TYPOTRIP_TYPO_RESTORE_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace typo_restore {

// Every body here reads the ASCII text on CHANNEL_IN1, its backward log on
// CHANNEL_IN2 and the choice log on CHANNEL_IN3, and writes on CHANNEL_OUT
// the text in which every chosen digraph is replaced by the UTF-8 bytes of
// its character. They write the same bytes in the same output pieces, and
// each reads exactly as much of every input as the others.

// The body the program runs: whole windows at a time, the backward log
// scanned with vector instructions where the machine has them, and runs of
// text without a chosen digraph copied to the output in one piece.
void filter_body(StreamContext* context);

// The step-by-step body: one text byte per step, a 128-position delay
// window, and a rewind by two positions for every replacement. It is the
// reference that filter_body is held to.
void reference_body(StreamContext* context);

// reference_body with its position counters started at
// typo_pairs::NEAR_WRAP_POSITION, so that they wrap within a short text; the
// tests hold it to reference_body.
void reference_body_near_wrap(StreamContext* context);

// Every body of this filter, for the tests, the fuzz targets and the
// benchmark: reference_body first, then filter_body in each vector form
// this machine runs, narrowest first, named by the form.
std::span<const vectors::NamedBody> bodies();

} // namespace typo_restore

#endif
