// The ASCII rendering as one pass over whole windows, shared by the bodies
// that write the rendering and its origin log. The pass finds the lead bytes
// a block of 64 bytes at a time and tells a writer (RenderingPassWriter) what
// the rendering is made of: runs of plain bytes taken over unchanged, and
// characters replaced by their digraphs.
//
// Long stretches skip the calls: the writer also says what it writes for a
// plain byte and for each byte of a digraph, and the pass stores that
// straight into the output window a block at a time (see render_blocks).
//
// A writer that must see every byte of the rendering, also those the block
// loop stores itself, observes the blocks (see BlockObserver): it is told of
// each plain block stored, with its digraph mask, and takes the entries of
// the digraph occurrences of every other block, found with the block.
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

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "pairs/digraph_mask.h"
#include "pairs/typo_pairs.h"
#include "runtime/stream.h"
#include "vectors/vectors.h"

namespace typo_pairs {

// The bytes that can be held: the first one or two bytes of every character.
inline constexpr std::uint8_t LEAD_PREFIX[PAIR_CHARACTER_LENGTH - 1] = {PAIR_LEAD_BYTE, PAIR_SECOND_BYTE};

// What the pass asks of the writer it tells the rendering to. It is told
//   plain(bytes, n)   n bytes taken over unchanged (n may be 0), and
//   digraph(pair)     one of the six characters, replaced by pair.digraph;
// and it says what the pass may store itself, straight into the free part of
//   output()          the channel it writes,
// as the bytes of a block of plain bytes (PLAIN_IS_COPY: the bytes themselves,
// else plain_byte's one value for every byte) and as the bytes
// digraph_byte(pair, 0) and digraph_byte(pair, 1) of a character's digraph,
// constants that the pass puts in its tables.
template <class Writer>
concept RenderingPassWriter = requires(Writer& writer, const Writer& seen, const std::uint8_t* bytes, std::size_t n,
                                       const TypoPair& pair, std::uint8_t byte) {
    writer.plain(bytes, n);
    writer.digraph(pair);
    { seen.output() } -> std::same_as<Channel*>;
    typename std::bool_constant<Writer::PLAIN_IS_COPY>; // a constant, for if constexpr
    { Writer::plain_byte(byte) } -> std::same_as<std::uint8_t>;
    typename std::integral_constant<std::uint8_t, Writer::digraph_byte(PAIR_TABLE[0], 1)>; // a constant too
    { Writer::digraph_byte(pair, 0) } -> std::same_as<std::uint8_t>;
};

// A writer that observes the blocks (see render_blocks):
//   stored_plain(bytes, n, digraphs)  n plain bytes stored from `bytes`
//                                     (digraphs: bit i set where bytes[i] and
//                                     bytes[i + 1] form a digraph, for i < 64;
//                                     bits from n - 1 on say nothing about the run)
//   stored_digraph(pair)              a character stored as its digraph
//   entry_space(first)                a block of several characters was stored,
//                                     beginning with byte `first`: where its
//                                     entries may go, room for 65
//   commit_entries(at, n, last)       n entries are there; `last` is the
//                                     block's last byte stored
template <class Writer>
concept BlockObserver = requires(Writer& writer, const std::uint8_t* bytes, std::uint8_t* at, const TypoPair& pair) {
    writer.stored_plain(bytes, 0, std::uint64_t{0});
    writer.stored_digraph(pair);
    { writer.entry_space(std::uint8_t{0}) } -> std::same_as<std::uint8_t*>;
    writer.commit_entries(at, 0, std::uint8_t{0});
};

// Bytes scanned and stored per step of render_blocks.
inline constexpr std::ptrdiff_t RENDER_BLOCK = vectors::BLOCK_BYTES;

// The longest run of plain bytes between two characters of a block that
// render_blocks moves itself, in a form without a byte shuffle; a longer one
// is stored as a block of its own.
inline constexpr std::ptrdiff_t RENDER_GAP_MAX = 16;

// What render_blocks may touch past a block, in the window and in the output:
// a character's last bytes, one byte of a block's output, and the pieces that
// move a gap (16 bytes from where the gap begins, at most 8 bytes past its
// end before a character).
inline constexpr std::ptrdiff_t RENDER_SLACK = 8;

// What the block loop of a form with a byte shuffle may touch past a block
// besides: the rest of a block after its one character, loaded from after the
// character and stored after its digraph as a block, reaches one block on.
inline constexpr std::ptrdiff_t RENDER_REST_SLACK = RENDER_BLOCK + RENDER_SLACK;

// True while render_blocks may take another step: a whole block and the
// slack are left in the window and in the output window.
inline bool render_block_fits(const std::uint8_t* in, const std::uint8_t* end, const std::uint8_t* o,
                              const std::uint8_t* o_end) {
    return end - in >= RENDER_BLOCK + RENDER_SLACK && o_end - o >= RENDER_BLOCK + RENDER_SLACK;
}

// For the block loops of a form with a byte shuffle, which go on while
// `in` is below it: where a whole block and RENDER_REST_SLACK are no longer
// left in the window [in, end) or in an output window of `room` bytes. The
// rendering of a block is never longer than the block, so while the input
// taken is no more than the smaller of the two, one comparison tells both.
inline const std::uint8_t* render_blocks_stop(const std::uint8_t* in, const std::uint8_t* end, std::uint32_t room) {
    const std::ptrdiff_t left =
        std::min(end - in, static_cast<std::ptrdiff_t>(room)) - (RENDER_BLOCK + RENDER_REST_SLACK);
    return in + std::max<std::ptrdiff_t>(left + 1, 0);
}

// The writer of the rendering itself: plain bytes copied, each character
// replaced by its digraph.
class RenderingWriter {
public:
    explicit RenderingWriter(Channel* out) : out_(out) {}

    void plain(const std::uint8_t* bytes, std::size_t n) { stream_put_run(out_, bytes, n); }

    void digraph(const TypoPair& pair) {
        for (std::uint8_t byte : pair.digraph)
            stream_put_byte(out_, byte);
    }

    // What the pass stores straight into the output window.
    Channel* output() const { return out_; }
    static constexpr bool PLAIN_IS_COPY = true; // plain bytes are copied as they are
    static constexpr std::uint8_t plain_byte(std::uint8_t byte) { return byte; }
    static constexpr std::uint8_t digraph_byte(const TypoPair& pair, int i) { return pair.digraph[i]; }

private:
    Channel* out_;
};

static_assert(RenderingPassWriter<RenderingWriter>);

} // namespace typo_pairs

#endif
