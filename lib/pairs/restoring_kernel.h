// The pieces of restoring.h over the vector form V, for the kernels of
// typo-restore and typo-unpack; each_form.h compiles them with those, once
// per form. Include it once per kernel: it has no include guard. Its entries:
//
//   ChoiceBits                      the choice log as bits
//   restore_block(to, text, chosen) a block of 64 positions restored in one piece
//   restore_few(to, text, places)   one with few digraphs replaced, by stores alone
//   restore_one(to, text, place)    one with at most one replaced, the same way
//   digraph_mask64 and the rest of digraph_mask_kernel.h

#include "pairs/digraph_mask_kernel.h"

using typo_pairs::choices_bytewise;
using typo_pairs::low_bits;

// The choice log as a stream of bits, '1' entries set, in order.
class ChoiceBits {
public:
    explicit ChoiceBits(Channel* log) : log_(log) {}

    // The next n entries (1 <= n <= 64), the first in bit 0.
    std::uint64_t take(int n) {
        taken_ += static_cast<unsigned>(n);
        if (n < count_) { // the usual case: the bits at hand
            const std::uint64_t taken = bits_ & low_bits(n);
            bits_ >>= n;
            count_ -= n;
            return taken;
        }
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

    // The next n entries for a small n (0 <= n <= 2), as take(n) gives them,
    // without take's branches while the bits at hand last: they are used up,
    // and refilled, once every 64 entries at most.
    std::uint64_t take_few(int n) {
        if (count_ < n) [[unlikely]]
            return take(n);
        taken_ += static_cast<unsigned>(n);
        const std::uint64_t taken = bits_ & ((std::uint64_t{1} << n) - 1);
        bits_ >>= n;
        count_ -= n;
        return taken;
    }

    // What the log was made of, for a check of it (see typo_unpack::EntryTally).
    std::uint64_t taken() const { return taken_; }
    bool other() const { return other_; }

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
            const V::Block entries = V::load(log_->cur);
            bits_ = V::eq_mask64(entries, typo_pairs::LOG_ONE);
            other_ |= (bits_ | V::eq_mask64(entries, typo_pairs::LOG_ZERO)) != ~std::uint64_t{0};
            count_ = 64;
        } else {
            bits_ = choices_bytewise(log_->cur, left);
            for (std::uint32_t i = 0; i < left; ++i)
                other_ |= (log_->cur[i] | 1) != typo_pairs::LOG_ONE;
            count_ = static_cast<int>(left);
        }
        log_->cur += count_;
    }

    Channel* log_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
    std::uint64_t taken_ = 0; // entries taken
    bool other_ = false;      // an entry read was neither '0' nor '1'
};

// The third byte of the character of the digraph whose second byte is in
// each lane, where one is; else anything. Where the form has a byte
// shuffle, by the low four bits of the lane (CHARACTER_BY_SECOND); else by
// a comparison with every second byte. (F is V: a template, so that the
// forms without lookup16 need not name it.)
template <class F = V>
TYPOTRIP_VECTOR_OP V::Block character_last_lanes(const V::Block& text) {
    using typo_pairs::CHARACTER_BY_SECOND;
    if constexpr (F::BYTE_SHUFFLE) {
        const V::Block lasts = F::lookup16(CHARACTER_BY_SECOND.last, V::bit_and(text, V::splat(0x0F)));
        const V::Block lowered = V::eq(V::bit_and(text, V::splat(0x10)), V::splat(0));
        return V::bit_xor(lasts, V::bit_andnot(lowered, V::splat(CHARACTER_BY_SECOND.flip)));
    } else {
        V::Block lasts = V::splat(0);
        for (const typo_pairs::TypoPair& pair : typo_pairs::PAIR_TABLE)
            lasts = V::bit_or(lasts, V::bit_and(V::eq(text, V::splat(pair.digraph[1])),
                                                V::splat(typo_pairs::character_last_byte(pair))));
        return lasts;
    }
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
    const V::Block bytes = V::select(firsts, V::splat(typo_pairs::PAIR_LEAD_BYTE),
                                     V::select(seconds, V::splat(typo_pairs::PAIR_SECOND_BYTE), block));
    int n = V::store_expand(to, bytes, character_last_lanes(block), chosen << 1);
    if ((chosen >> (typo_pairs::DIGRAPH_MASK_SPAN - 1)) != 0) {
        to[n++] = typo_pairs::PAIR_SECOND_BYTE;
        to[n++] = typo_pairs::DIGRAPH_STARTS.character_last[text[typo_pairs::DIGRAPH_MASK_SPAN - 1]];
    }
    return n;
}

// A digraph of the text at `text` replaced in the output at `to`: its
// character, then the 64 bytes of text after it (restore_few's step).
TYPOTRIP_VECTOR_OP void replace_digraph(std::uint8_t* to, const std::uint8_t* text) {
    typo_pairs::store_character(to, typo_pairs::character_of_digraph(text[0]));
    V::store(to + 3, V::load(text + 2));
}

// Restores the block of 64 positions at `text` whose digraphs at `places`
// (few_in_block) are replaced, by stores alone: the block as it is, then
// for each digraph in order its character where it goes and the 64 bytes
// of text after it, stored over what the one before stored there. Whatever
// goes past the block's output counts for nothing. Reads
// text[0..FEW_READ), stores into to[0..FEW_ROOM); returns how many bytes of
// output the block makes.
TYPOTRIP_VECTOR_OP std::uint32_t restore_few(std::uint8_t* to, const std::uint8_t* text, Mask places) {
    V::store(to, V::load(text));
    std::uint32_t added = 0; // bytes the characters before add to the text
    for (; places != 0; places &= places - 1) {
        const auto at = static_cast<std::uint32_t>(std::countr_zero(places));
        replace_digraph(to + at + added, text + at);
        ++added;
    }
    return static_cast<std::uint32_t>(vectors::BLOCK_BYTES) + added;
}

// restore_few for a block with at most one digraph replaced, the one at
// `place` (0 for none), without its loop.
TYPOTRIP_VECTOR_OP std::uint32_t restore_one(std::uint8_t* to, const std::uint8_t* text, Mask place) {
    V::store(to, V::load(text));
    if (place == 0)
        return static_cast<std::uint32_t>(vectors::BLOCK_BYTES);
    const auto at = static_cast<std::uint32_t>(std::countr_zero(place));
    replace_digraph(to + at, text + at);
    return static_cast<std::uint32_t>(vectors::BLOCK_BYTES) + 1;
}
