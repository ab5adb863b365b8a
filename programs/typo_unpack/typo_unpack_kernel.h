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
    // The next 64 entries, or what is left of the window; a used-up window
    // is refilled first, and a log that has ended chooses nothing more.
    void refill() {
        if (log_->cur >= log_->limit) {
            const StreamWindow window = stream_next_window(log_);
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
                put_character_of_digraph(out, first);
                copied = free_from = 1;
            } else if (!held_taken) {
                stream_put_byte(out, first);
            }
        }

        // Positions with their successor in this window: all but the last.
        const std::uint32_t judged = n - 1;
        for (std::uint32_t at = 0; at < judged; at += DIGRAPH_MASK_SPAN) {
            const std::uint32_t span = judged - at;
            std::uint64_t digraphs = span >= static_cast<std::uint32_t>(DIGRAPH_MASK_SPAN)
                                         ? digraph_mask64(w + at)
                                         : typo_pairs::digraph_mask_bytewise(w + at, static_cast<int>(span));
            if (digraphs == 0)
                continue;
            std::uint64_t chosen = choices.take(std::popcount(digraphs));
            // The k-th entry taken belongs to the k-th digraph of the block.
            for (; chosen != 0; digraphs &= digraphs - 1, chosen >>= 1) {
                if ((chosen & 1) == 0)
                    continue;
                const std::uint32_t j = at + static_cast<std::uint32_t>(std::countr_zero(digraphs));
                if (j < free_from)
                    continue;
                put_run_and_character(out, w + copied, j - copied, w + n);
                copied = free_from = j + 2;
            }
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

