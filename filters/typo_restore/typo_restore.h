// typo-restore: rebuilds a typographic UTF-8 text from its ASCII form, the
// backward log of that form and a choice log.
#ifndef TYPOTRIP_TYPO_RESTORE_H
#define TYPOTRIP_TYPO_RESTORE_H

#include "stream.h"

namespace typo_restore {

// Reads the ASCII text on CHANNEL_IN1, its backward log on CHANNEL_IN2 and
// the choice log on CHANNEL_IN3, and writes on CHANNEL_OUT the text in which
// every chosen digraph is replaced by the UTF-8 bytes of its character.
//
// This is the step-by-step body: one text byte per step, a 128-position
// delay window, and a rewind by two positions for every replacement.
void filter_body(StreamContext* context);

} // namespace typo_restore

#endif
