// The body of typo-restore that the program runs.
//
// It works on segments: the longest stretch of text whose backward-log
// entries are at hand in the current windows of both inputs. Only the '1'
// entries of the backward log need any work: each takes the next choice-log
// entry, and where that is '1' as well and a digraph begins there, the text
// before it goes to the output in one piece, then the three bytes of the
// character; the digraph's second byte is skipped and begins nothing. The
// text between such places is copied as it is.
//
// A digraph whose first byte ends a segment is decided by the first byte of
// the next segment: the byte is held back until then, and written as it is
// if the text ends instead.
//
// Each input is read exactly as far as the step-by-step body reads it: the
// text to its end; the backward log for the text's positions only, so an
// empty text reads no log at all; the choice log one entry per '1' among
// those. A window taken is given back where a segment ends before it, so no
// input is asked for more before its window is used up, and an input that
// has ended is not asked again.
//
// The body is the kernel typo_restore_kernel.h, compiled once per vector form;
// the program runs the widest form the processor has.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "pairs/digraph_mask.h"
#include "pairs/restoring.h"
#include "pairs/typo_pairs.h"
#include "typo_restore/typo_restore.h"
#include "vectors/vectors.h"

namespace typo_restore {
namespace {

// The UTF-8 bytes of the six characters: a common lead, then the byte that
// tells them apart.
inline constexpr std::uint8_t CHARACTER_LEAD[] = {typo_pairs::PAIR_LEAD_BYTE, typo_pairs::PAIR_SECOND_BYTE};
inline constexpr int CHARACTER_LENGTH = typo_pairs::PAIR_CHARACTER_LENGTH;
static_assert(std::size(CHARACTER_LEAD) + 1 == CHARACTER_LENGTH);

// By a text byte: the digraph that begins with it, if any.
using typo_pairs::DIGRAPH_STARTS;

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

// The current window of an input, refilled when it is used up, with the end
// rule of stream_get_byte: an input that has ended (or a stopped context)
// gives an empty window and is not asked again.
StreamWindow next_window(Channel* channel) {
    if (channel->cur >= channel->limit && (channel->eof != 0 || stream_owner(channel)->stop != 0))
        return {channel->cur, 0};
    return stream_take_window(channel);
}

void put_character(Channel* out, std::uint8_t first) {
    const std::uint8_t character[CHARACTER_LENGTH] = {CHARACTER_LEAD[0], CHARACTER_LEAD[1],
                                                      DIGRAPH_STARTS.character_last[first]};
    const StreamSpace space = stream_output_space(out);
    if (CHARACTER_LENGTH < space.count) {
        for (int i = 0; i < CHARACTER_LENGTH; ++i)
            space.bytes[i] = character[i];
        stream_commit_output(out, CHARACTER_LENGTH); // leaves free space: never flushes
    } else {
        stream_put_bytes(out, character, CHARACTER_LENGTH);
    }
}

} // namespace

#define TYPOTRIP_VECTOR_KERNEL "typo_restore/typo_restore_kernel.h"
#include "vectors/each_form.h"

constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(restore_body);

void filter_body(StreamContext* context) { vectors::widest(FAST_BODIES)(context); }

std::span<const vectors::NamedBody> bodies() { return vectors::body_list<reference_body, FAST_BODIES>(); }

} // namespace typo_restore
