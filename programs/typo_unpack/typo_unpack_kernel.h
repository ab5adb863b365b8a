// typo-unpack's fast body over the vector form V (see
// typo_unpack_fast.cpp), compiled once per form by each_form.h. Its
// entry: unpack_body.

#include "pairs/restoring_kernel.h"

// Where unpack_blocks_by_stores stopped: the position of the next block,
// the bytes written, and whether that block has taken its choice entries
// already (it is not one for restore_few): then its digraphs and the
// entries they took.
struct StoredBlocks {
    std::uint32_t at;
    std::uint32_t written;
    bool taken;
    std::uint64_t digraphs;
    std::uint64_t chosen;
};

// The chosen digraphs of a block by place; a lone digraph without pdep.
TYPOTRIP_VECTOR_OP std::uint64_t chosen_places(std::uint64_t digraphs, std::uint64_t chosen) {
    return (digraphs & (digraphs - 1)) == 0 ? digraphs & (0 - chosen) : V::deposit(chosen, digraphs);
}

// Restores up to `blocks` blocks of the window from w[at] on by
// restore_few (restore_one for a block with one digraph), while each is one
// for it (few_in_block), into `to`; the first block's digraphs to replace
// are `places`. `to` has room for the blocks (FEW_ROOM for the last), and
// w[at..) holds FEW_READ bytes for each. The choice bits are taken into a
// copy held here, where the stores into `to` do not reach them.
[[gnu::noinline]] StoredBlocks unpack_blocks_by_stores(ChoiceBits& choices_taken, std::uint8_t* __restrict to,
                                                       const std::uint8_t* w, std::uint32_t at, std::uint32_t blocks,
                                                       std::uint64_t places) {
    ChoiceBits choices = choices_taken;
    std::uint8_t* const start = to;
    const std::uint8_t* t = w + at;
    const std::uint8_t* const t_end = t + std::size_t{blocks} * vectors::BLOCK_BYTES;
    StoredBlocks end{};
    for (;;) {
        to += restore_few(to, t, places);
        t += vectors::BLOCK_BYTES;
        // Blocks without a digraph as they are, and those with one (most of
        // the rest, on prose) without leaving this loop, its entry taken
        // without take's branches. More digraphs, or one at the last
        // position, leave it.
        std::uint64_t digraphs = 0;
        std::uint64_t chosen = 0;
        while (t != t_end) {
            digraphs = digraph_mask64(t);
            if (digraphs == 0) {
                V::store(to, V::load(t));
                to += vectors::BLOCK_BYTES;
                t += vectors::BLOCK_BYTES;
                continue;
            }
            if ((digraphs & (digraphs - 1)) != 0)
                break;
            chosen = choices.take_few(1);
            places = digraphs & (0 - chosen);
            if ((places >> (vectors::BLOCK_BYTES - 1)) != 0)
                break;
            to += restore_one(to, t, places);
            t += vectors::BLOCK_BYTES;
        }
        if (t == t_end)
            break;
        if ((digraphs & (digraphs - 1)) != 0) {
            chosen = choices.take(std::popcount(digraphs));
            places = std::popcount(chosen) <= typo_pairs::FEW_MAX ? chosen_places(digraphs, chosen) : ~std::uint64_t{0};
        }
        if (!typo_pairs::few_in_block(places)) {
            end.taken = true;
            end.digraphs = digraphs;
            end.chosen = chosen;
            break;
        }
    }
    choices_taken = choices;
    end.at = static_cast<std::uint32_t>(t - w);
    end.written = static_cast<std::uint32_t>(to - start);
    return end;
}

// Restores blocks of the window from w[at] on by restore_block into `to`,
// which has room for `room` bytes: the first block's chosen digraphs are
// `places`, none overlapping another; each block after it, while it has
// more than FEW_MAX chosen digraphs, none overlapping, its positions and
// the two bytes after them are among w[0..judged), and `to` has room for
// it. A digraph replaced at a block's last position makes the next position
// its second byte, which only takes its entry where it begins a digraph.
// The choice bits are taken into a copy held here, where the stores into
// `to` do not reach them. FAST_BITS is what V::fast_bits() answered.
template <bool FAST_BITS>
[[gnu::noinline]] StoredBlocks unpack_blocks_expanded(ChoiceBits& choices_taken, std::uint8_t* __restrict to,
                                                      std::uint32_t room, const std::uint8_t* w, std::uint32_t at,
                                                      std::uint32_t judged, std::uint64_t places) {
    constexpr auto SPAN = static_cast<std::uint32_t>(DIGRAPH_MASK_SPAN);
    ChoiceBits choices = choices_taken;
    std::uint8_t* const start = to;
    std::uint8_t* const to_end = to + room;
    StoredBlocks end{};
    for (;;) {
        to += restore_block(to, w + at, places);
        at += SPAN;
        if ((places >> (SPAN - 1)) != 0) {
            if (typo_pairs::is_digraph(w[at], w[at + 1]))
                choices.take(1);
            ++at;
        }
        if (judged - at < SPAN + 2 || to_end - to <= std::ptrdiff_t{typo_pairs::EXPAND_ROOM})
            break;
        const std::uint64_t digraphs = digraph_mask64(w + at);
        const std::uint64_t chosen = digraphs == 0 ? 0 : choices.take(std::popcount(digraphs));
        if (std::popcount(chosen) > typo_pairs::FEW_MAX) {
            places = V::deposit_asked<FAST_BITS>(chosen, digraphs);
            if ((places & places << 1) == 0)
                continue;
        }
        end.taken = true;
        end.digraphs = digraphs;
        end.chosen = chosen;
        break;
    }
    choices_taken = choices;
    end.at = at;
    end.written = static_cast<std::uint32_t>(to - start);
    return end;
}

void unpack_body(StreamContext* context) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    ChoiceBits choices(stream_channel(context, CHANNEL_IN2));

    int held = NO_BYTE;      // the last byte of the window before
    bool held_taken = false; // it is the second byte of a replaced digraph

    for (;;) {
        const StreamWindow window = stream_take_window(text);
        if (window.count == 0)
            break;
        const std::uint8_t* w = window.bytes;
        const std::uint32_t n = window.count;

        std::uint32_t copied = 0;    // w[0..copied) is dealt with
        std::uint32_t free_from = 0; // positions before it are a replaced digraph's second byte
        if (held != NO_BYTE) {
            const auto first = static_cast<std::uint8_t>(held);
            const bool pair = typo_pairs::is_digraph(first, w[0]);
            if (pair && choices.take(1) != 0 && !held_taken) {
                put_character_of_digraph(out, first);
                copied = free_from = 1;
            } else if (!held_taken) {
                stream_put_byte(out, first);
            }
        }

        // Positions with their successor in this window: all but the last.
        const std::uint32_t judged = n - 1;
        std::uint32_t at = 0;
        // The digraphs of the block at `at` whose bits of `chosen`, one per
        // digraph in order, are set; those that overlap one replaced before
        // it only take their entries.
        const auto restore_stepwise = [&](std::uint64_t digraphs, std::uint64_t chosen) {
            for (; chosen != 0; digraphs &= digraphs - 1, chosen >>= 1) {
                if ((chosen & 1) == 0)
                    continue;
                const std::uint32_t j = at + static_cast<std::uint32_t>(std::countr_zero(digraphs));
                if (j < free_from)
                    continue;
                put_run_and_character(out, w + copied, j - copied, w + n);
                copied = free_from = j + 2;
            }
        };
        // Whole blocks, with the two bytes after each at hand. A block whose
        // chosen digraphs do not overlap is restored in one piece; then, and
        // after a block restored step by step, a digraph replaced at the
        // block's last position makes the next position its second byte:
        // that one only takes its entry, and the next block begins after it.
        StoredBlocks next{}; // where taken, the block at `at` has taken its entries already
        for (; judged - at >= static_cast<std::uint32_t>(DIGRAPH_MASK_SPAN) + 2 || (at < judged && free_from > at);) {
            if (free_from > at) {
                if (typo_pairs::is_digraph(w[at], w[at + 1]))
                    choices.take(1);
                ++at;
                continue;
            }
            std::uint64_t digraphs = next.taken ? next.digraphs : digraph_mask64(w + at);
            std::uint64_t chosen = next.taken ? next.chosen : digraphs == 0 ? 0 : choices.take(std::popcount(digraphs));
            next.taken = false;
            // With a byte shuffle (as for restore_block), a few chosen
            // digraphs by stores alone; their places are looked for only then.
            const std::uint64_t few = V::BYTE_SHUFFLE && std::popcount(chosen) <= typo_pairs::FEW_MAX
                                          ? chosen_places(digraphs, chosen)
                                          : ~std::uint64_t{0};
            if (typo_pairs::few_in_block(few) && judged - at >= typo_pairs::FEW_READ) {
                if (copied != at) {
                    stream_put_run(out, w + copied, at - copied);
                    copied = at;
                }
                const StreamSpace space = stream_output_space(out);
                if (space.count >= typo_pairs::FEW_ROOM) {
                    constexpr auto SPAN = static_cast<std::uint32_t>(DIGRAPH_MASK_SPAN);
                    // As many blocks as the window and the output's room allow.
                    const std::uint32_t blocks =
                        std::min((judged - at - typo_pairs::FEW_READ) / SPAN,
                                 (space.count - typo_pairs::FEW_ROOM) / (SPAN + typo_pairs::FEW_MAX)) +
                        1;
                    const StoredBlocks end = unpack_blocks_by_stores(choices, space.bytes, w, at, blocks, few);
                    stream_commit_output(out, end.written); // leaves room: never flushes
                    copied = at = end.at;
                    if (!end.taken)
                        continue;
                    digraphs = end.digraphs;
                    chosen = end.chosen;
                }
            }
            if (V::BYTE_SHUFFLE && std::popcount(chosen) > typo_pairs::STEPWISE_MAX) {
                // The chosen digraphs by place; in one piece where none
                // overlaps another, and so the blocks after it with many.
                const std::uint64_t places = V::deposit(chosen, digraphs);
                const StreamSpace space = stream_output_space(out);
                if ((places & places << 1) == 0 && space.count > typo_pairs::EXPAND_ROOM + (at - copied)) {
                    const std::uint32_t run = at - copied;
                    std::memcpy(space.bytes, w + copied, run); // the text since the last piece
                    next = V::fast_bits() ? unpack_blocks_expanded<true>(choices, space.bytes + run, space.count - run,
                                                                         w, at, judged, places)
                                          : unpack_blocks_expanded<false>(choices, space.bytes + run, space.count - run,
                                                                          w, at, judged, places);
                    stream_commit_output(out, run + next.written); // leaves room: never flushes
                    copied = free_from = at = next.at;
                    continue;
                }
            }
            restore_stepwise(digraphs, chosen);
            at += DIGRAPH_MASK_SPAN;
        }
        // The last positions, a block at a time and then one by one.
        for (; at < judged; at += DIGRAPH_MASK_SPAN) {
            const std::uint32_t span = judged - at;
            const std::uint64_t digraphs = span >= static_cast<std::uint32_t>(DIGRAPH_MASK_SPAN)
                                               ? digraph_mask64(w + at)
                                               : typo_pairs::digraph_mask_bytewise(w + at, static_cast<int>(span));
            if (digraphs != 0)
                restore_stepwise(digraphs, choices.take(std::popcount(digraphs)));
        }

        // The last byte waits for the next window.
        if (copied < judged)
            stream_put_run(out, w + copied, judged - copied);
        held = w[judged];
        held_taken = free_from > judged;
    }

    if (held != NO_BYTE && !held_taken)
        stream_put_byte(out, held);
    entry_tally = {choices.taken(), choices.other()};
    stream_yield(context, YIELD_DONE);
}
