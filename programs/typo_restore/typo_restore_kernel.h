// typo-restore's fast body over the vector form V (see
// typo_restore_fast.cpp), compiled once per form by each_form.h. Its
// entry: restore_body.

// The marks of the backward-log entries log[at..n), at most MARK_SPAN of
// them, without reading past log[n - 1].
std::uint64_t span_marks(const std::uint8_t* log, std::uint32_t at, std::uint32_t n) {
    const std::uint32_t count = n - at;
    if (count >= MARK_SPAN)
        return V::eq_mask64(V::load(log + at), LOG_ONE);
    if (n >= MARK_SPAN) // the last full span of the segment, less what was scanned already
        return V::eq_mask64(V::load(log + n - MARK_SPAN), LOG_ONE) >> (MARK_SPAN - count);
    return marks_bytewise(log + at, count);
}

#include "pairs/restoring_kernel.h"

// Where restore_blocks_by_stores stopped: the position of the next block,
// the bytes written, and whether that block has taken its choice entries
// already (it is not one for restore_few): then its marks and the entries
// they took.
struct StoredBlocks {
    std::uint32_t at;
    std::uint32_t written;
    bool taken;
    std::uint64_t marks;
    std::uint64_t chosen;
};

// The chosen mark at `mark` (one bit, or none) if it is a digraph in the
// block at `text`, told by the bytes at it.
TYPOTRIP_VECTOR_OP std::uint64_t chosen_digraph(const std::uint8_t* text, std::uint64_t mark, bool chosen) {
    const std::uint64_t picked = mark & (0 - std::uint64_t{chosen});
    const auto j = static_cast<std::uint32_t>(std::countr_zero(picked | std::uint64_t{1} << (MARK_SPAN - 1)));
    return picked & (0 - std::uint64_t{DIGRAPH_STARTS.second[text[j]] == text[j + 1]});
}

// The chosen marks by place that are digraphs, in the block at `text`; for
// one or two marks by the bytes at them.
TYPOTRIP_VECTOR_OP std::uint64_t chosen_digraphs(const std::uint8_t* text, std::uint64_t marks, std::uint64_t chosen) {
    if (std::popcount(marks) <= 2) {
        const std::uint64_t first = marks & (0 - marks);
        return chosen_digraph(text, first, (chosen & 1) != 0) | chosen_digraph(text, marks ^ first, (chosen & 2) != 0);
    }
    return V::deposit(chosen, marks) & digraph_mask64(text);
}

// Restores the GROUP_BLOCKS blocks of text at `text` into `to` as
// restore_few does, when the backward log at `log` marks at most
// GROUP_MARKS_MAX of their positions and not the group's last one; else
// takes nothing, stores nothing and returns 0. Its passes branch on nothing
// a block holds: the marked positions noted in order; their choice entries
// taken at once, and the digraphs restored picked out (a digraph whose second
// byte a restored one took is not); each block stored, shifted by the
// characters before it; each character stored with the 64 bytes of text
// after it, over what is there. Reads text[0..GROUP_SPAN + 66) and stores
// into to[0..GROUP_SPAN + GROUP_MARKS_MAX + 68); returns the bytes of output
// made.
std::uint32_t restore_group(ChoiceBits& choices, std::uint8_t* to, const std::uint8_t* text, const std::uint8_t* log) {
    GroupPasses& passes = group_passes;
    std::uint32_t marked = 0;
    std::uint64_t marks = 0;
    for (std::uint32_t block = 0; block < GROUP_BLOCKS; ++block) {
        marks = V::eq_mask64(V::load(log + block * MARK_SPAN), LOG_ONE);
        const auto count = static_cast<std::uint32_t>(std::popcount(marks));
        std::uint16_t* const noted = passes.marked + marked;
        marked += count;
        if (marked > GROUP_MARKS_MAX)
            return 0;
        vectors::note_bits<GROUP_MARKS_NOTED>(noted, marks, static_cast<std::uint16_t>(block * MARK_SPAN));
    }
    if ((marks >> (MARK_SPAN - 1)) != 0)
        return 0;

    const std::uint64_t chosen = marked == 0 ? 0 : choices.take(static_cast<int>(marked)); // bit i: the i-th mark's
    std::uint32_t restored = 0;
    std::uint32_t free_from = 0; // the positions before it are a restored digraph's
    for (std::uint32_t i = 0; i < marked; ++i) {
        const std::uint32_t j = passes.marked[i];
        const std::uint32_t replaced = static_cast<std::uint32_t>((chosen >> i) & 1) &
                                       static_cast<std::uint32_t>(DIGRAPH_STARTS.second[text[j]] == text[j + 1]) &
                                       static_cast<std::uint32_t>(j >= free_from);
        passes.restored[restored] = static_cast<std::uint16_t>(j);
        restored += replaced;
        free_from ^= (free_from ^ (j + 2)) & (0 - replaced);
        passes.in_block[j / MARK_SPAN] = static_cast<std::uint8_t>(passes.in_block[j / MARK_SPAN] + replaced);
    }

    std::uint32_t shift = 0;
    for (std::uint32_t block = 0; block < GROUP_BLOCKS; ++block) {
        V::store(to + block * MARK_SPAN + shift, V::load(text + block * MARK_SPAN));
        shift += passes.in_block[block];
    }
    std::memset(passes.in_block, 0, sizeof passes.in_block);
    for (std::uint32_t i = 0; i < restored; ++i) {
        const std::uint32_t j = passes.restored[i];
        replace_digraph(to + j + i, text + j);
    }
    return GROUP_SPAN + restored;
}

// Restores up to `blocks` blocks of text from text[at] on by restore_few,
// restore_group or restore_one, while each is one for them (few_in_block),
// into `to`; the first block's digraphs to replace are `places`. `to` has
// room for the blocks (FEW_ROOM for the last), and text[at..) holds FEW_READ
// bytes for each. The choice bits are taken into a copy held here, where the
// stores into `to` do not reach them.
[[gnu::noinline]] StoredBlocks restore_blocks_by_stores(ChoiceBits& choices_taken, std::uint8_t* __restrict to,
                                                        const std::uint8_t* text, const std::uint8_t* log,
                                                        std::uint32_t at, std::uint32_t blocks, std::uint64_t places) {
    // A group's reads and stores lie within what its blocks may read and store.
    static_assert(GROUP_SPAN + 66 <= (GROUP_BLOCKS - 1) * MARK_SPAN + typo_pairs::FEW_READ &&
                  GROUP_SPAN + GROUP_MARKS_MAX + 68 <=
                      (GROUP_BLOCKS - 1) * (MARK_SPAN + typo_pairs::FEW_MAX) + typo_pairs::FEW_ROOM);
    ChoiceBits choices = choices_taken;
    std::uint8_t* const start = to;
    const std::uint8_t* t = text + at;
    const std::uint8_t* const t_end = t + std::size_t{blocks} * MARK_SPAN;
    const std::ptrdiff_t log_offset = log - text;
    StoredBlocks end{};
    for (;;) {
        to += restore_few(to, t, places);
        t += MARK_SPAN;
        // Groups of blocks (on prose, nearly all of them); where a group
        // cannot be taken, one block: without a mark as it is, with one
        // (most of the rest) its entry taken without take's branches, told a
        // digraph by the bytes at it. More marks, or a digraph at the last
        // position, leave this loop.
        std::uint64_t marks = 0;
        std::uint64_t chosen = 0;
        while (t != t_end) {
            if (t_end - t >= std::ptrdiff_t{GROUP_SPAN}) {
                if (const std::uint32_t made = restore_group(choices, to, t, t + log_offset); made != 0) {
                    to += made;
                    t += GROUP_SPAN;
                    continue;
                }
            }
            marks = V::eq_mask64(V::load(t + log_offset), LOG_ONE);
            if (marks == 0) {
                V::store(to, V::load(t));
                to += MARK_SPAN;
                t += MARK_SPAN;
                continue;
            }
            if ((marks & (marks - 1)) != 0)
                break;
            chosen = choices.take_few(1);
            places = chosen_digraph(t, marks, chosen != 0);
            if ((places >> (MARK_SPAN - 1)) != 0)
                break;
            to += restore_one(to, t, places);
            t += MARK_SPAN;
        }
        if (t == t_end)
            break;
        if ((marks & (marks - 1)) != 0) {
            chosen = choices.take(std::popcount(marks));
            places =
                std::popcount(chosen) <= typo_pairs::FEW_MAX ? chosen_digraphs(t, marks, chosen) : ~std::uint64_t{0};
        }
        if (!typo_pairs::few_in_block(places)) {
            end.taken = true;
            end.marks = marks;
            end.chosen = chosen;
            break;
        }
    }
    choices_taken = choices;
    end.at = static_cast<std::uint32_t>(t - text);
    end.written = static_cast<std::uint32_t>(to - start);
    return end;
}

// Restores blocks of text from text[at] on by restore_block into `to`,
// which has room for `room` bytes: the first block's chosen digraphs are
// `places`, none overlapping another; each block after it, while it has
// more than FEW_MAX chosen digraphs, none overlapping, its positions and
// the two bytes after them are among text[0..n), and `to` has room for it.
// A digraph replaced at a block's last position makes the next position its
// second byte, whose mark only takes its entry. The choice bits are taken
// into a copy held here, where the stores into `to` do not reach them.
// FAST_BITS is what V::fast_bits() answered.
template <bool FAST_BITS>
[[gnu::noinline]] StoredBlocks restore_blocks_expanded(ChoiceBits& choices_taken, std::uint8_t* __restrict to,
                                                       std::uint32_t room, const std::uint8_t* text,
                                                       const std::uint8_t* log, std::uint32_t at, std::uint32_t n,
                                                       std::uint64_t places) {
    ChoiceBits choices = choices_taken;
    std::uint8_t* const start = to;
    std::uint8_t* const to_end = to + room;
    StoredBlocks end{};
    for (;;) {
        to += restore_block(to, text + at, places);
        at += MARK_SPAN;
        if ((places >> (MARK_SPAN - 1)) != 0) {
            if (log[at] == LOG_ONE)
                choices.take(1);
            ++at;
        }
        if (n - at < MARK_SPAN + 2 || to_end - to <= std::ptrdiff_t{typo_pairs::EXPAND_ROOM})
            break;
        const std::uint64_t marks = V::eq_mask64(V::load(log + at), LOG_ONE);
        const std::uint64_t chosen = marks == 0 ? 0 : choices.take(std::popcount(marks));
        if (std::popcount(chosen) > typo_pairs::FEW_MAX) {
            places = V::deposit_asked<FAST_BITS>(chosen, marks) & digraph_mask64(text + at);
            if ((places & places << 1) == 0)
                continue;
        }
        end.taken = true;
        end.marks = marks;
        end.chosen = chosen;
        break;
    }
    choices_taken = choices;
    end.at = at;
    end.written = static_cast<std::uint32_t>(to - start);
    return end;
}

struct RestoreState {
    ChoiceBits choices;
    Channel* out;
    int held; // a text byte whose digraph the next text byte decides, or NO_BYTE
};

// Restores text[0..n), whose backward-log entries are log[0..n); log is null
// where the backward log has ended, so no digraph beginning there is chosen.
void restore_segment(RestoreState& state, const std::uint8_t* text, const std::uint8_t* log, std::uint32_t n) {
    std::uint32_t copied = 0;    // text[0..copied) is dealt with
    std::uint32_t free_from = 0; // positions before it are a replaced digraph's second byte

    if (state.held != NO_BYTE) {
        const auto first = static_cast<std::uint8_t>(state.held);
        state.held = NO_BYTE;
        if (DIGRAPH_STARTS.second[first] == text[0]) {
            put_character_of_digraph(state.out, first);
            copied = free_from = 1;
        } else {
            stream_put_byte(state.out, first);
        }
    }

    if (log != nullptr) {
        std::uint32_t at = 0;
        // The marks of the span at `at` whose bits of `chosen`, one per mark
        // in order, are set; each '1' took its choice entry, whether or not
        // it can matter.
        const auto restore_stepwise = [&](std::uint64_t marks, std::uint64_t chosen) {
            for (; chosen != 0; marks &= marks - 1, chosen >>= 1) {
                if ((chosen & 1) == 0)
                    continue;
                const std::uint32_t j = at + static_cast<std::uint32_t>(std::countr_zero(marks));
                if (j < free_from)
                    continue;
                const std::uint16_t second = DIGRAPH_STARTS.second[text[j]];
                if (second == typo_pairs::NO_SECOND_BYTE)
                    continue;
                if (j + 1 == n) { // the second byte is not at hand yet
                    stream_put_run(state.out, text + copied, j - copied);
                    copied = n;
                    state.held = text[j];
                    continue;
                }
                if (text[j + 1] != second)
                    continue;
                stream_put_run(state.out, text + copied, j - copied);
                put_character_of_digraph(state.out, text[j]);
                copied = free_from = j + 2;
            }
        };
        // Whole spans with the two bytes after each at hand: the chosen
        // marks that are digraphs, and if none overlaps another, restored in
        // one piece. A digraph replaced at a span's last position makes the
        // next position its second byte, whose mark only takes its entry.
        StoredBlocks next{}; // where taken, the block at `at` has taken its entries already
        while (n - at >= MARK_SPAN + 2 || (at < n && free_from > at)) {
            if (free_from > at) {
                if (log[at] == LOG_ONE)
                    state.choices.take(1);
                ++at;
                continue;
            }
            std::uint64_t marks = next.taken ? next.marks : V::eq_mask64(V::load(log + at), LOG_ONE);
            std::uint64_t chosen = next.taken ? next.chosen : marks == 0 ? 0 : state.choices.take(std::popcount(marks));
            next.taken = false;
            // With a byte shuffle (as for restore_block), a few chosen marks
            // by stores alone; their places are looked for only then.
            const std::uint64_t few = V::BYTE_SHUFFLE && std::popcount(chosen) <= typo_pairs::FEW_MAX
                                          ? chosen_digraphs(text + at, marks, chosen)
                                          : ~std::uint64_t{0};
            if (typo_pairs::few_in_block(few) && n - at >= typo_pairs::FEW_READ) {
                if (copied != at) {
                    stream_put_run(state.out, text + copied, at - copied);
                    copied = at;
                }
                const StreamSpace space = stream_output_space(state.out);
                if (space.count >= typo_pairs::FEW_ROOM) {
                    // As many blocks as the text and the window's room allow.
                    const std::uint32_t blocks =
                        std::min((n - at - typo_pairs::FEW_READ) / MARK_SPAN,
                                 (space.count - typo_pairs::FEW_ROOM) / (MARK_SPAN + typo_pairs::FEW_MAX)) +
                        1;
                    const StoredBlocks end =
                        restore_blocks_by_stores(state.choices, space.bytes, text, log, at, blocks, few);
                    stream_commit_output(state.out, end.written); // leaves room: never flushes
                    copied = at = end.at;
                    if (!end.taken)
                        continue;
                    marks = end.marks;
                    chosen = end.chosen;
                }
            }
            if (V::BYTE_SHUFFLE && std::popcount(chosen) > typo_pairs::STEPWISE_MAX) {
                // The chosen marks that are digraphs, by place; in one piece
                // where none overlaps another, and so the blocks after it
                // with many chosen digraphs.
                const std::uint64_t places = V::deposit(chosen, marks) & digraph_mask64(text + at);
                const StreamSpace space = stream_output_space(state.out);
                if ((places & places << 1) == 0 && space.count > typo_pairs::EXPAND_ROOM + (at - copied)) {
                    const std::uint32_t run = at - copied;
                    std::memcpy(space.bytes, text + copied, run); // the text since the last piece
                    next = V::fast_bits() ? restore_blocks_expanded<true>(state.choices, space.bytes + run,
                                                                          space.count - run, text, log, at, n, places)
                                          : restore_blocks_expanded<false>(state.choices, space.bytes + run,
                                                                           space.count - run, text, log, at, n, places);
                    stream_commit_output(state.out, run + next.written); // leaves room: never flushes
                    copied = free_from = at = next.at;
                    continue;
                }
            }
            restore_stepwise(marks, chosen);
            at += MARK_SPAN;
        }
        // The last positions, a span at a time: every mark that chooses.
        for (; at < n; at += MARK_SPAN) {
            const std::uint64_t marks = span_marks(log, at, n);
            if (marks != 0)
                restore_stepwise(marks, state.choices.take(std::popcount(marks)));
        }
    }
    stream_put_run(state.out, text + copied, n - copied);
}

void restore_body(StreamContext* context) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* backward = stream_channel(context, CHANNEL_IN2);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    RestoreState state{ChoiceBits(stream_channel(context, CHANNEL_IN3)), out, NO_BYTE};

    for (;;) {
        const StreamWindow t = stream_next_window(text);
        if (t.count == 0)
            break; // neither log is read once the text has ended
        const StreamWindow b = stream_next_window(backward);
        if (b.count == 0) {
            restore_segment(state, t.bytes, nullptr, t.count);
            continue;
        }
        const std::uint32_t n = std::min(t.count, b.count);
        stream_give_back(text, t.count - n);
        stream_give_back(backward, b.count - n);
        restore_segment(state, t.bytes, b.bytes, n);
    }

    if (state.held != NO_BYTE)
        stream_put_byte(out, state.held);
    stream_yield(context, YIELD_DONE);
}
