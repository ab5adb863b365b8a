// One of the six characters written into an output channel: its three UTF-8
// bytes, from a character of the pair table (the first byte in the high bits,
// as TypoPair::character and character_of_digraph give it).
#ifndef TYPOTRIP_CHARACTER_OUTPUT_H
#define TYPOTRIP_CHARACTER_OUTPUT_H

#include <cstdint>

#include "pairs/digraph_mask.h"
#include "pairs/typo_pairs.h"
#include "runtime/stream.h"

namespace typo_pairs {

// Stores the three bytes of `character` at at[0..3).
inline void store_character(std::uint8_t* at, std::uint32_t character) {
    at[0] = static_cast<std::uint8_t>(character >> 16);
    at[1] = static_cast<std::uint8_t>(character >> 8);
    at[2] = static_cast<std::uint8_t>(character);
}

// Appends the three bytes of `character` to the output channel, flushing the
// window if they fill it. Its usual case inline: the window has room to
// spare, and they are stored straight into it.
inline void put_character(Channel* out, std::uint32_t character) {
    const StreamSpace space = stream_output_space(out);
    if (PAIR_CHARACTER_LENGTH < space.count) [[likely]] {
        store_character(space.bytes, character);
        stream_commit_output(out, PAIR_CHARACTER_LENGTH); // leaves free space: never flushes
        return;
    }
    std::uint8_t bytes[PAIR_CHARACTER_LENGTH];
    store_character(bytes, character);
    stream_put_bytes(out, bytes, PAIR_CHARACTER_LENGTH);
}

// The character of the digraph that begins with `first`, for a byte that
// begins one.
inline void put_character_of_digraph(Channel* out, std::uint8_t first) {
    put_character(out, character_of_digraph(first));
}

} // namespace typo_pairs

#endif
