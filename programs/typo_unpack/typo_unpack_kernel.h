// typo-unpack's fast body over the vector form V (see
// typo_unpack_fast.cpp), compiled once per form by each_form.h. Its
// entry: unpack_body.

#include "pairs/digraph_mask_kernel.h"

// The choice log as a stream of bits, '1' entries set, in order.
class ChoiceBits {
public:
    explicit ChoiceBits(Channel* log) : log_(log) {}

    // The next n entries (1 <= n <= 64), the first in bit 0.
    std::uint64_t take(int n) {
        std::uint64_t taken = 0;
        for (int got = 0; got < n;) {
            if (count_ == 0)
                refill();
            const int k = n - got < count_ ? n - got : count_;
            taken |= (bits_ & low_bits(k)) << got;
            bits_ = k == 64 ? 0 : bits_ >> k;
            count_ -= k;
            got += k;
        }
        return taken;
    }

private:
    void refill() {
        if (log_->cur >= log_->limit) {
            // The end rule of stream_get_byte: an ended log, or a stopped
            // context, is not asked again and chooses nothing more.
            if (log_->eof != 0 || stream_owner(log_)->stop != 0) {
                bits_ = 0;
                count_ = 64;
                return;
            }
            const StreamWindow window = stream_take_window(log_);
            stream_give_back(log_, window.count);
            if (window.count == 0) {
                bits_ = 0;
                count_ = 64;
                return;
            }
        }
        const auto left = static_cast<std::uint32_t>(log_->limit - log_->cur);
        if (left >= 64) {
            bits_ = V::eq_mask64(V::load(log_->cur), LOG_ONE);
            count_ = 64;
        } else {
            bits_ = choices_bytewise(log_->cur, left);
            count_ = static_cast<int>(left);
        }
        log_->cur += count_;
    }

    Channel* log_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

// The third byte of the character of each lane's byte, where that begins a
// digraph; else 0.
TYPOTRIP_VECTOR_OP V::Block character_last_lanes(const V::Block& text) {
    V::Block lasts = V::splat(0);
    for (const typo_pairs::TypoPair& pair : typo_pairs::PAIR_TABLE)
        lasts = V::bit_or(lasts, V::bit_and(V::eq(text, V::splat(pair.digraph[0])),
                                            V::splat(typo_pairs::character_last_byte(pair))));
    return lasts;
}

// Restores the block of 64 positions at `text` in one piece: `chosen` marks
// the digraphs replaced, no two of them overlapping. Each one's two bytes
// become E2 80 and its third byte goes in after them (store_expand); one
// that begins at the last position ends with the block's output. Stores
// into `to`, which has room for EXPAND_ROOM bytes; returns how many.
TYPOTRIP_VECTOR_OP int restore_block(std::uint8_t* to, const std::uint8_t* text, Mask chosen) {
    const V::Block block = V::load(text);
    const V::Block firsts = V::lanes_of(chosen);
    const V::Block seconds = V::lanes_up1(firsts);
    const V::Block leads = V::bit_or(V::bit_and(firsts, V::splat(typo_pairs::PAIR_LEAD_BYTE)),
                                     V::bit_and(seconds, V::splat(typo_pairs::PAIR_SECOND_BYTE)));
    const V::Block bytes = V::bit_or(V::bit_andnot(V::bit_or(firsts, seconds), block), leads);
    int n = V::store_expand(to, bytes, V::lanes_up1(character_last_lanes(block)), chosen << 1);
    if ((chosen >> (DIGRAPH_MASK_SPAN - 1)) != 0) {
        to[n++] = typo_pairs::PAIR_SECOND_BYTE;
        to[n++] = typo_pairs::DIGRAPH_STARTS.character_last[text[DIGRAPH_MASK_SPAN - 1]];
    }
    return n;
}

void unpack_body(StreamContext* context) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    ChoiceBits choices(stream_channel(context, CHANNEL_IN2));

    int held = NO_BYTE; // the last byte of the window before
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
                put_character(out, first);
                copied = free_from = 1;
            } else if (!held_taken) {
                stream_put_byte(out, first);
            }
        }

        // Positions with their successor in this window: all but the last.
        const std::uint32_t judged = n - 1;
        std::uint32_t at = 0;
        // The chosen digraphs of the block at `at`, in order; those that
        // overlap one chosen before it only take their entries.
        const auto restore_stepwise = [&](std::uint64_t chosen) {
            for (; chosen != 0; chosen &= chosen - 1) {
                const std::uint32_t j = at + static_cast<std::uint32_t>(std::countr_zero(chosen));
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
        for (; judged - at >= static_cast<std::uint32_t>(DIGRAPH_MASK_SPAN) + 2 || (at < judged && free_from > at);) {
            if (free_from > at) {
                if (typo_pairs::is_digraph(w[at], w[at + 1]))
                    choices.take(1);
                ++at;
                continue;
            }
            const std::uint64_t digraphs = digraph_mask64(w + at);
            const std::uint64_t chosen = digraphs == 0 ? 0 : V::deposit(choices.take(std::popcount(digraphs)), digraphs);
            if (chosen != 0) {
                const StreamSpace space = stream_output_space(out);
                // A few characters are cheaper one at a time.
                if (std::popcount(chosen) > STEPWISE_MAX && (chosen & chosen << 1) == 0 &&
                    space.count > EXPAND_ROOM + (at - copied)) {
                    std::memcpy(space.bytes, w + copied, at - copied); // the text since the last piece
                    const std::uint32_t run = at - copied;
                    const int written = restore_block(space.bytes + run, w + at, chosen);
                    stream_commit_output(out, run + static_cast<std::uint32_t>(written)); // leaves room: never flushes
                    copied = free_from = at + DIGRAPH_MASK_SPAN + static_cast<std::uint32_t>(chosen >> (DIGRAPH_MASK_SPAN - 1));
                } else {
                    restore_stepwise(chosen);
                }
            }
            at += DIGRAPH_MASK_SPAN;
        }
        // The last positions, a block at a time and then one by one.
        for (; at < judged; at += DIGRAPH_MASK_SPAN) {
            const std::uint32_t span = judged - at;
            const std::uint64_t digraphs = span >= static_cast<std::uint32_t>(DIGRAPH_MASK_SPAN)
                                               ? digraph_mask64(w + at)
                                               : typo_pairs::digraph_mask_bytewise(w + at, static_cast<int>(span));
            if (digraphs != 0)
                restore_stepwise(V::deposit(choices.take(std::popcount(digraphs)), digraphs));
        }

        // The last byte waits for the next window.
        if (copied < judged)
            stream_put_run(out, w + copied, judged - copied);
        held = w[judged];
        held_taken = free_from > judged;
    }

    if (held != NO_BYTE && !held_taken)
        stream_put_byte(out, held);
    stream_yield(context, YIELD_DONE);
}
