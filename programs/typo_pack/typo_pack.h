// typo-pack: a typographic text's ASCII rendering and its choice log, made in
// one pass: the rendering as typo-ascii writes it, and for every digraph
// occurrence of the rendering, overlapping ones included, the entry '1' where
// it stands for one of the six characters and '0' where the text had it
// already (what typo-origins, digraph-log and log-project give together).
#ifndef TYPOTRIP_TYPO_PACK_H
#define TYPOTRIP_TYPO_PACK_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace typo_pack {

// The choice log leaves through the slot after the text's, which this
// program uses as a second output.
inline constexpr int CHANNEL_CHOICE = CHANNEL_IN2;

// Every body (bodies/body_list.h) reads the text on CHANNEL_IN1 and writes
// the rendering on CHANNEL_OUT and the choice log on CHANNEL_CHOICE, whose
// window the driver gives it before the body starts; each flushes only full
// windows of both. filter_body takes whole windows at a time, scanned with
// vector instructions; reference_body takes one byte at a time: each byte of
// the rendering, as it is made, is paired with the one before it.
TYPOTRIP_DECLARE_BODIES();

} // namespace typo_pack

#endif
