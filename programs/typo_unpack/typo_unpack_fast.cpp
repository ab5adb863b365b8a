// The body of typo-unpack that the program runs.
//
// The rendering is taken a window at a time and scanned in blocks of 64
// positions: one mask says where digraphs begin, its population count how
// many choice entries the block takes, and the choice log, read as bits 64
// entries at a time, says whether any of them is '1'. Only then is the block
// looked at: with a byte shuffle and at most a few chosen digraphs, none
// side by side with another nor at its last position, it is restored by
// stores alone, the block as it is and after each character the text that
// follows it (restore_few), and so are the blocks after it while they are
// like it, straight into the output window; with a byte shuffle and more
// chosen digraphs, none overlapping another, it is restored in one piece
// (restore_block); else position by position. All other text is copied in
// runs. A digraph replaced at a block's last position ends past it: the next
// block begins after its second byte, whose own digraph only takes its entry.
//
// The body counts the entries it takes and tests every entry it reads for
// '0' or '1' (EntryTally): the program's check of a packed file that it
// reads once.
//
// The last byte of a window begins a digraph only with the first byte of the
// next window: it is held until then, and written as it is if the rendering
// ends instead.
//
// The body is the kernel typo_unpack_kernel.h, compiled once per vector form;
// the program runs the widest form the processor has.
#include <bit>
#include <cstdint>
#include <cstring>

#include "pairs/character_output.h"
#include "pairs/digraph_mask.h"
#include "pairs/restoring.h"
#include "pairs/typo_pairs.h"
#include "typo_unpack/typo_unpack.h"

namespace typo_unpack {

namespace {

using typo_pairs::DIGRAPH_MASK_SPAN;
using typo_pairs::put_character_of_digraph;

// A run of the rendering, then the character of the digraph at its end. Its
// usual case inline: a short run whose piece lies in the window, and room to
// spare in the output, stored as one piece of RUN_PIECE bytes and the
// character's three bytes over its end.
constexpr std::uint32_t RUN_PIECE = 16;

inline void put_run_and_character(Channel* out, const std::uint8_t* run, std::uint32_t n,
                                  const std::uint8_t* window_end) {
    const StreamSpace space = stream_output_space(out);
    if (n <= RUN_PIECE && window_end - run >= static_cast<std::ptrdiff_t>(RUN_PIECE) &&
        space.count > RUN_PIECE + typo_pairs::PAIR_CHARACTER_LENGTH) [[likely]] {
        std::memcpy(space.bytes, run, RUN_PIECE);
        typo_pairs::store_character(space.bytes + n, typo_pairs::character_of_digraph(run[n]));
        out->cur += n + typo_pairs::PAIR_CHARACTER_LENGTH;
        return;
    }
    stream_put_run(out, run, n);
    put_character_of_digraph(out, run[n]);
}

constexpr int NO_BYTE = -1;

} // namespace

EntryTally entry_tally;

#define TYPOTRIP_VECTOR_KERNEL "typo_unpack/typo_unpack_kernel.h"
#include "vectors/each_form.h"

constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(unpack_body);

TYPOTRIP_DEFINE_BODIES(FAST_BODIES)

} // namespace typo_unpack
