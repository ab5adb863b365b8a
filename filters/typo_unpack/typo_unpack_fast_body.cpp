// The body of typo-unpack that the program runs.
//
// The rendering is taken a window at a time and scanned in blocks of 64
// positions: one mask says where digraphs begin, its population count how
// many choice entries the block takes, and the choice log, read as bits 64
// entries at a time, says whether any of them is '1'. Only then is the block
// looked at position by position; all other text is copied in runs.
//
// The last byte of a window begins a digraph only with the first byte of the
// next window: it is held until then, and written as it is if the rendering
// ends instead.
#include <bit>
#include <cstdint>
#include <cstring>

#include "digraph_mask.h"
#include "log_marks.h"
#include "packed_format.h"
#include "typo_pairs.h"
#include "typo_unpack.h"

namespace typo_unpack {

namespace {

using typo_pairs::DIGRAPH_MASK_SPAN;

// Masks of 64 positions: where digraphs begin, and which choice entries are '1'.
struct PortableForm {
    static std::uint64_t digraphs(const std::uint8_t* p) { return typo_pairs::digraph_mask64_portable(p); }
    static std::uint64_t chosen(const std::uint8_t* p) { return typo_restore::PortableMarks::marks(p); }
};

#if defined(__SSE2__)
struct Sse2Form {
    static std::uint64_t digraphs(const std::uint8_t* p) { return typo_pairs::digraph_mask64_sse2(p); }
    static std::uint64_t chosen(const std::uint8_t* p) { return typo_restore::Sse2Marks::marks(p); }
};
#endif

constexpr std::uint64_t low_bits(int n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// The choice log as a stream of bits, '1' entries set, in order.
template <class Form>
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
            bits_ = Form::chosen(log_->cur);
            count_ = 64;
        } else {
            bits_ = typo_restore::marks_bytewise(log_->cur, left);
            count_ = static_cast<int>(left);
        }
        log_->cur += count_;
    }

    Channel* log_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

void put_run(Channel* out, const std::uint8_t* bytes, std::uint32_t n) {
    const StreamSpace space = stream_output_space(out);
    if (n < space.count) {
        std::memcpy(space.bytes, bytes, n);
        stream_commit_output(out, n); // leaves free space: never flushes
    } else {
        stream_put_bytes(out, bytes, n);
    }
}

void put_character(Channel* out, std::uint8_t first) {
    const std::uint32_t character = typo_pairs::DIGRAPH_PAIR[first]->character;
    const std::uint8_t bytes[typo_pairs::PAIR_CHARACTER_LENGTH] = {
        static_cast<std::uint8_t>(character >> 16), static_cast<std::uint8_t>(character >> 8),
        static_cast<std::uint8_t>(character)};
    put_run(out, bytes, typo_pairs::PAIR_CHARACTER_LENGTH);
}

constexpr int NO_BYTE = -1;

template <class Form>
void unpack_body(StreamContext* context) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    ChoiceBits<Form> choices(stream_channel(context, CHANNEL_IN2));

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
        for (std::uint32_t at = 0; at < judged; at += DIGRAPH_MASK_SPAN) {
            const std::uint32_t span = judged - at;
            std::uint64_t digraphs = span >= static_cast<std::uint32_t>(DIGRAPH_MASK_SPAN)
                                         ? Form::digraphs(w + at)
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
                put_run(out, w + copied, j - copied);
                put_character(out, w[j]);
                copied = free_from = j + 2;
            }
        }

        // The last byte waits for the next window.
        if (copied < judged)
            put_run(out, w + copied, judged - copied);
        held = w[judged];
        held_taken = free_from > judged;
    }

    if (held != NO_BYTE && !held_taken)
        stream_put_byte(out, held);
    stream_yield(context, YIELD_DONE);
}

} // namespace

void portable_body(StreamContext* context) { unpack_body<PortableForm>(context); }

void filter_body(StreamContext* context) {
#if defined(__SSE2__)
    unpack_body<Sse2Form>(context);
#else
    unpack_body<PortableForm>(context);
#endif
}

} // namespace typo_unpack
