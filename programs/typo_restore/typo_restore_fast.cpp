// The body of typo-restore that the program runs.
//
// It works on segments: the longest stretch of text whose backward-log
// entries are at hand in the current windows of both inputs. Only the '1'
// entries of the backward log need any work: each takes the next choice-log
// entry (the log read as bits, a span's entries at once), and where that is
// '1' as well and a digraph begins there, the text before it goes to the
// output in one piece, then the three bytes of the character; the digraph's
// second byte is skipped and begins nothing. The text between such places is
// copied as it is. With a byte shuffle, a span with at most a few chosen
// digraphs, none side by side with another nor at its last position, is
// restored by stores alone instead: the span as it is, then after each character the text that
// follows it, 64 bytes stored over whatever the one before stored there
// (restore_few); a run of such spans goes straight into the output window,
// 32 spans at a time where their log marks at most 64 positions, in passes
// that branch on nothing a span holds (a branch on whether a span has a mark
// is one the processor cannot foresee on prose), else without a branch on a
// lone chosen mark; and a span of more digraphs, none overlapping another,
// is restored in one piece (restore_block).
//
// A digraph whose first byte ends a segment is decided by the first byte of
// the next segment: the byte is held back until then, and written as it is
// if the text ends instead.
//
// Each input is read exactly as far as the step-by-step body reads it: the
// text to its end; the backward log for the text's positions only, so an
// empty text reads no log at all; the choice log one entry per '1' among
// those (read into bits as far as the window goes, never asking for the
// next window sooner). A window taken is given back where a segment ends before it, so no
// input is asked for more before its window is used up, and an input that
// has ended is not asked again.
//
// The body is the kernel typo_restore_kernel.h, compiled once per vector form;
// the program runs the widest form the processor has.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pairs/character_output.h"
#include "pairs/digraph_mask.h"
#include "pairs/restoring.h"
#include "pairs/typo_pairs.h"
#include "typo_restore/typo_restore.h"
#include "vectors/vectors.h"

namespace typo_restore {
namespace {

// By a text byte: the digraph that begins with it, if any.
using typo_pairs::DIGRAPH_STARTS;
using typo_pairs::put_character_of_digraph;

inline constexpr int NO_BYTE = -1;

// The log entry that marks a digraph (backward log) or chooses its
// replacement (choice log). Every other value means no.
using typo_pairs::LOG_ONE;

// Entries covered by one mask: bit i for entry i.
inline constexpr std::uint32_t MARK_SPAN = vectors::BLOCK_BYTES;

// Bit i set where entry i of p[0..count) is '1'; count <= MARK_SPAN. For the
// end of a window, where a full span would read past it.
inline std::uint64_t marks_bytewise(const std::uint8_t* p, std::uint32_t count) {
    std::uint64_t marks = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        marks |= static_cast<std::uint64_t>(p[i] == LOG_ONE) << i;
    return marks;
}

// A group of blocks restored in passes, without a branch on what each block
// holds (restore_group): GROUP_BLOCKS blocks of text whose backward log marks
// at most GROUP_MARKS_MAX positions, so that their choice entries are one
// take. A block notes up to GROUP_MARKS_NOTED marks without a loop.
inline constexpr std::uint32_t GROUP_BLOCKS = 32;
inline constexpr std::uint32_t GROUP_SPAN = GROUP_BLOCKS * MARK_SPAN;
inline constexpr std::uint32_t GROUP_MARKS_MAX = 64;
inline constexpr int GROUP_MARKS_NOTED = 3;

// What one pass of a group hands the next: the marked positions, the
// digraphs restored, how many of those each block holds. Positions count
// from the group's first byte.
struct GroupPasses {
    std::uint16_t marked[GROUP_MARKS_MAX + GROUP_MARKS_NOTED];
    std::uint16_t restored[GROUP_MARKS_MAX];
    std::uint8_t in_block[GROUP_BLOCKS];
};
GroupPasses group_passes;

} // namespace

#define TYPOTRIP_VECTOR_KERNEL "typo_restore/typo_restore_kernel.h"
#include "vectors/each_form.h"

constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(restore_body);

TYPOTRIP_DEFINE_BODIES(FAST_BODIES)

} // namespace typo_restore
