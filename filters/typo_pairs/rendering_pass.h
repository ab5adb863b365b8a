// The ASCII rendering as one pass over whole windows, shared by the bodies
// that write the rendering and its origin log. The pass finds the lead bytes
// a block of 64 bytes at a time and tells a writer what the rendering is
// made of:
//
//   writer.plain(bytes, n)  n bytes taken over unchanged (n may be 0)
//   writer.digraph(pair)    one of the six characters, replaced by pair.digraph
//
// Long stretches skip the calls: the writer also says what it writes for a
// block of plain bytes and for a digraph (PLAIN_IS_COPY, plain_byte,
// digraph_bytes), and the pass stores that straight into the output window
// while it scans (see render_blocks).
//
// A lead byte, or E2 80, at the end of a window may begin a character that the
// next window completes, so the pass holds it back and settles it with the
// next window's first bytes; held bytes that begin no character reach the
// writer as plain bytes from LEAD_PREFIX.
//
// The pass itself is the kernel rendering_kernel.h, compiled once per vector
// form (each_form.h); this header has what it shares with every form.
#ifndef TYPOTRIP_RENDERING_PASS_H
#define TYPOTRIP_RENDERING_PASS_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "stream.h"
#include "typo_pairs.h"
#include "vectors.h"

namespace typo_pairs {

// The bytes that can be held: the first one or two bytes of every character.
inline constexpr std::uint8_t LEAD_PREFIX[PAIR_CHARACTER_LENGTH - 1] = {PAIR_LEAD_BYTE, PAIR_SECOND_BYTE};

// Bytes scanned and stored per step of render_blocks.
inline constexpr std::ptrdiff_t RENDER_BLOCK = vectors::BLOCK_BYTES;

// One step of render_blocks past a block that holds a lead byte at `k`: the
// block's bytes before it are plain and already stored; the lead byte either
// begins a character, which becomes its digraph, or is a plain byte itself.
template <class Writer>
inline void render_lead(const std::uint8_t*& in, std::uint8_t*& o, int k) {
    in += k;
    o += k;
    const TypoPair* pair = in[1] == PAIR_SECOND_BYTE ? pair_ending_with(in[2]) : nullptr;
    if (pair != nullptr) {
        Writer::digraph_bytes(*pair, o);
        o += PAIR_DIGRAPH_LENGTH;
        in += PAIR_CHARACTER_LENGTH;
    } else {
        *o++ = Writer::plain_byte(*in++);
    }
}

// True while render_blocks may take another step: a whole block and a
// character after it are left in the window, and a block and a digraph fit
// in the output window.
inline bool render_block_fits(const std::uint8_t* in, const std::uint8_t* end, const std::uint8_t* o,
                              const std::uint8_t* o_end) {
    return end - in >= RENDER_BLOCK + PAIR_CHARACTER_LENGTH && o_end - o >= RENDER_BLOCK + PAIR_DIGRAPH_LENGTH;
}

} // namespace typo_pairs

#endif
