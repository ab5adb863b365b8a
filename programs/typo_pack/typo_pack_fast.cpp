// The body of typo-pack that the program runs: the rendering pass of
// typo-ascii, with a writer that also counts the digraph occurrences of what
// it writes.
//
// Entries are decided where a digraph's second byte is written: every pair of
// adjacent plain bytes is a digraph the text had already ('0'), and so is a
// pair across a character's digraph and the byte before or after it; only a
// character's own digraph is '1'. The '0's are counted, not written, until a
// '1' or the end comes, so that a run of plain text costs one population
// count per block.
//
// The body is the kernel typo_pack_kernel.h, compiled once per vector form;
// the program runs the widest form the processor has.
#include <bit>
#include <cstdint>
#include <cstring>

#include "pairs/digraph_mask.h"
#include "pairs/rendering_pass.h"
#include "typo_pack/typo_pack.h"

namespace typo_pack {

namespace {

using typo_pairs::is_digraph;
using typo_pairs::LOG_ONE;
using typo_pairs::LOG_ZERO;

} // namespace

#define TYPOTRIP_VECTOR_KERNEL "typo_pack/typo_pack_kernel.h"
#include "vectors/each_form.h"

constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(pack_body);

TYPOTRIP_DEFINE_BODIES(FAST_BODIES)

constexpr vectors::FormTable<ChoiceBits> CHOICE_BITS_FORMS = TYPOTRIP_FORM_TABLE(CHOICE_BITS);

const vectors::FormTable<ChoiceBits>& choice_bits_forms() { return CHOICE_BITS_FORMS; }

ChoiceBits choice_bits() { return vectors::widest(CHOICE_BITS_FORMS); }

} // namespace typo_pack
