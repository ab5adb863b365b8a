// typo-pack: a typographic text's ASCII rendering and its choice log, made in
// one pass: the rendering as typo-ascii writes it, and for every digraph
// occurrence of the rendering, overlapping ones included, the entry '1' where
// it stands for one of the six characters and '0' where the text had it
// already (what typo-origins, digraph-log and log-project give together).
#ifndef TYPOTRIP_TYPO_PACK_H
#define TYPOTRIP_TYPO_PACK_H

#include <cstddef>
#include <cstdint>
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

// The choice log as bits and back, for the program's temporary file: each
// block of 64 entries ('0' or '1') as the 8 bytes of a word whose bit i is
// entry i, its low byte first. to_bits turns entries[0..64 * blocks) into
// bits[0..8 * blocks), where bits may be entries itself; to_entries the other
// way, where the bits may lie in the last eighth of the entries' place. One
// pair per vector form; choice_bits() is the widest form the processor runs.
struct ChoiceBits {
    void (*to_bits)(const std::uint8_t* entries, std::size_t blocks, std::uint8_t* bits);
    void (*to_entries)(const std::uint8_t* bits, std::size_t blocks, std::uint8_t* entries);
};
const vectors::FormTable<ChoiceBits>& choice_bits_forms();
ChoiceBits choice_bits();

} // namespace typo_pack

#endif
