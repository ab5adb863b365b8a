// The rendering pass over the vector form V (see rendering_pass.h), compiled
// once per form by each_form.h after rendering_pass.h. Its entries:
//
//   find_lead_byte(from, end)   the first lead byte in [from, end), or end
//   render_body<Writer>         a whole body: the pass from CHANNEL_IN1
//                               through a Writer on CHANNEL_OUT
//   render_input(in, writer)    the pass from `in` through a writer
//
// A writer is a typo_pairs::RenderingPassWriter (rendering_pass.h).

#include "pairs/digraph_mask_kernel.h"

using typo_pairs::LEAD_PREFIX;
using typo_pairs::PAIR_CHARACTER_LENGTH;
using typo_pairs::PAIR_DIGRAPH_LENGTH;
using typo_pairs::pair_ending_with;
using typo_pairs::PAIR_LEAD_BYTE;
using typo_pairs::PAIR_SECOND_BYTE;
using typo_pairs::RENDER_BLOCK;
using typo_pairs::RenderingPassWriter;
using typo_pairs::TypoPair;

// Every character of the pair table starts with the lead byte E2, so
// whatever lies between two lead bytes is taken over unchanged, and a scan
// for E2 is all that a renderer needs to step over it; at a lead byte,
// typo_pairs::pair_ending_with says by the third byte which character, if
// any, it begins. Reads nothing outside [from, end). A block at a time, and the last bytes
// as the block that ends at `end`, less what was scanned already; a range
// shorter than a block one byte at a time.
inline const std::uint8_t* find_lead_byte(const std::uint8_t* from, const std::uint8_t* end) {
    if (end - from < RENDER_BLOCK) {
        while (from != end && *from != PAIR_LEAD_BYTE)
            ++from;
        return from;
    }
    for (; end - from >= RENDER_BLOCK; from += RENDER_BLOCK)
        if (const Mask leads = V::eq_mask64(V::load(from), PAIR_LEAD_BYTE); leads != 0)
            return from + std::countr_zero(leads);
    if (from == end)
        return end;
    const std::uint8_t* last = end - RENDER_BLOCK;
    const Mask leads = V::eq_mask64(V::load(last), PAIR_LEAD_BYTE) >> (from - last);
    return leads != 0 ? from + std::countr_zero(leads) : end;
}

// In a form with a byte shuffle, the third bytes are told apart by their low
// four bits, in a table of 16: every third byte is 9x, each x its own.
constexpr bool thirds_by_low_bits() {
    unsigned seen = 0;
    for (const TypoPair& pair : typo_pairs::PAIR_TABLE) {
        const std::uint8_t third = typo_pairs::character_last_byte(pair);
        if (third >> 4 != 0x9 || (seen >> (third & 0xF) & 1) != 0)
            return false;
        seen |= 1u << (third & 0xF);
    }
    return true;
}
static_assert(thirds_by_low_bits());

// By the low four bits of a third byte: `value(pair)` for its pair, 0 for
// the bits of no third byte.
template <class Value>
constexpr std::array<std::uint8_t, 16> by_third_low_bits(Value value) {
    std::array<std::uint8_t, 16> table{};
    for (const TypoPair& pair : typo_pairs::PAIR_TABLE)
        table[typo_pairs::character_last_byte(pair) & 0xF] = value(pair);
    return table;
}

// By the low four bits of a byte: the third byte with those bits, or, for
// the bits of no third byte, a byte with other low bits, which no byte with
// those bits equals.
constexpr std::array<std::uint8_t, 16> THIRD_BYTES = [] {
    std::array<std::uint8_t, 16> table{};
    for (unsigned low = 0; low < table.size(); ++low)
        table[low] = static_cast<std::uint8_t>((low + 1) & 0xF);
    for (const TypoPair& pair : typo_pairs::PAIR_TABLE)
        table[typo_pairs::character_last_byte(pair) & 0xF] = typo_pairs::character_last_byte(pair);
    return table;
}();

// By `low`, the low four bits of the third byte of a character, in the lanes
// that matter: the writer's byte `i` of that character's digraph, by one
// shuffle; where all six give the same byte, one splat. (F is V, a parameter
// so that only the forms with a shuffle compile it.)
template <class Writer, int i, class F = V>
TYPOTRIP_VECTOR_OP V::Block digraph_byte_lanes(const V::Block& low) {
    constexpr bool same = [] {
        for (const TypoPair& pair : typo_pairs::PAIR_TABLE)
            if (Writer::digraph_byte(pair, i) != Writer::digraph_byte(typo_pairs::PAIR_TABLE[0], i))
                return false;
        return true;
    }();
    if constexpr (same) {
        return V::splat(Writer::digraph_byte(typo_pairs::PAIR_TABLE[0], i));
    } else {
        static constexpr std::array<std::uint8_t, 16> TABLE =
            by_third_low_bits([](const TypoPair& pair) { return Writer::digraph_byte(pair, i); });
        return F::lookup16(TABLE.data(), low);
    }
}

// The characters of the block at p, by their first byte (bit i for p[i]);
// reads p[0..66).
// As lanes (E2, then 80, then one of the six third bytes): `starts` set to
// them, and `low` to the low four bits of the block two bytes on.
template <class F = V>
TYPOTRIP_VECTOR_OP Mask block_characters(const std::uint8_t* p, const V::Block& block, V::Block& starts,
                                         V::Block& low) {
    const V::Block thirds = V::load(p + 2);
    low = V::bit_and(thirds, V::splat(0x0F));
    starts = V::bit_and(
        V::bit_and(V::eq(block, V::splat(PAIR_LEAD_BYTE)), V::eq(V::load(p + 1), V::splat(PAIR_SECOND_BYTE))),
        V::eq(thirds, F::lookup16(THIRD_BYTES.data(), low)));
    return V::mask(starts);
}

// By the last byte of a character: the writer's byte i of its digraph (0
// for a byte that ends none).
template <class Writer, int i>
constexpr std::array<std::uint8_t, typo_pairs::BYTE_VALUES> DIGRAPH_BYTES_BY_LAST = [] {
    std::array<std::uint8_t, typo_pairs::BYTE_VALUES> table{};
    for (const TypoPair& pair : typo_pairs::PAIR_TABLE)
        table[typo_pairs::character_last_byte(pair)] = Writer::digraph_byte(pair, i);
    return table;
}();

// Two bytes as they lie in memory, the first at the lower address, as one
// 16-bit value of this machine.
constexpr std::uint16_t two_bytes(std::uint8_t first, std::uint8_t second) {
    return std::endian::native == std::endian::little ? static_cast<std::uint16_t>(first | second << 8)
                                                      : static_cast<std::uint16_t>(first << 8 | second);
}

// The two plain bytes that the writer stores for E2 80 where they begin no
// character (a writer that does not copy them stores plain_byte's one value).
template <class Writer>
constexpr std::uint16_t PLAIN_LEAD = Writer::PLAIN_IS_COPY ? two_bytes(PAIR_LEAD_BYTE, PAIR_SECOND_BYTE)
                                                           : two_bytes(Writer::plain_byte(0), Writer::plain_byte(0));

// By the last byte of a character: what makes the writer's plain bytes for
// its E2 80 (PLAIN_LEAD) the two bytes of its digraph, by xor; 0 for a byte
// that ends none. Never 0 for a character: a digraph differs from the plain
// bytes of E2 80.
template <class Writer>
constexpr std::array<std::uint16_t, typo_pairs::BYTE_VALUES> DIGRAPH_CHANGES_BY_LAST = [] {
    std::array<std::uint16_t, typo_pairs::BYTE_VALUES> table{};
    for (const TypoPair& pair : typo_pairs::PAIR_TABLE)
        table[typo_pairs::character_last_byte(pair)] = static_cast<std::uint16_t>(
            two_bytes(Writer::digraph_byte(pair, 0), Writer::digraph_byte(pair, 1)) ^ PLAIN_LEAD<Writer>);
    for (const TypoPair& pair : typo_pairs::PAIR_TABLE)
        if (table[typo_pairs::character_last_byte(pair)] == 0)
            throw "a digraph is the plain bytes of E2 80";
    return table;
}();

// Whether every digraph's second byte is the writer's plain byte for every
// byte (not a copy of it).
template <class Writer>
constexpr bool SECONDS_PLAIN = [] {
    if (Writer::PLAIN_IS_COPY)
        return false;
    for (const TypoPair& pair : typo_pairs::PAIR_TABLE)
        if (Writer::digraph_byte(pair, 1) != Writer::plain_byte(0))
            return false;
    return true;
}();

// A block of the shuffled loop with at most one lead byte, none in its last
// two bytes, for a writer that does not observe the blocks, without a branch
// that the text decides: the block is stored, then the two bytes from the
// lead byte on (its digraph's where it begins a character, else its plain
// bytes again), then the rest of the block after the character, loaded from
// after it (from after the lead byte where it begins none) and stored as a
// whole block. Without a lead byte, byte 63 stands in for it. The block is
// taken whole; returns 1 where it held a character (its output is that much
// shorter), else 0. Reads in[0..129), writes o[0..128).
template <RenderingPassWriter Writer>
TYPOTRIP_VECTOR_OP int render_block_one_lead(const std::uint8_t* in, std::uint8_t* o, const V::Block& base,
                                             Mask leads) {
    V::store(o, base);
    const int k = std::countr_zero(leads | Mask{1} << (RENDER_BLOCK - 1));
    std::uint16_t lead;
    std::memcpy(&lead, in + k, sizeof lead);
    const std::uint8_t third = in[k + 2];
    // Where the lead byte begins a character (E2 80, then a third byte), the
    // change of its plain bytes into its digraph, else 0: by a mask, which
    // the compiler does not make a branch.
    const auto is_prefix =
        static_cast<std::uint16_t>(-static_cast<int>(lead == two_bytes(PAIR_LEAD_BYTE, PAIR_SECOND_BYTE)));
    const auto change = static_cast<std::uint16_t>(DIGRAPH_CHANGES_BY_LAST<Writer>[third] & is_prefix);
    // The plain bytes, changed where they are the character's E2 80.
    const std::uint16_t plain = Writer::PLAIN_IS_COPY ? lead : PLAIN_LEAD<Writer>;
    const auto two = static_cast<std::uint16_t>(plain ^ change);
    std::memcpy(o + k, &two, sizeof two);
    const int shrunk = change != 0;
    V::store(o + k + 2, Writer::PLAIN_IS_COPY ? V::load(in + k + 2 + shrunk) : base);
    return shrunk;
}

// Renders from `in` straight into the output window, for as long as blocks
// fit (typo_pairs::render_blocks_stop), in a form with a byte shuffle, for a
// writer that does not observe the blocks. The input goes on by a block at
// every step, whatever the text, so that the next block's loads never wait
// for this one's characters. A block with at most one lead byte, none in its
// last two bytes (most blocks of prose), is taken by render_block_one_lead
// without a branch on whether it holds a character (a branch mispredicted as
// often as the text changes its mind); any other by its lanes: each
// character's first two bytes made its digraph's, chosen by its third byte,
// the third bytes left out as the block is stored (store_kept). A character
// from the block's byte 62 or 63 ends in the next block: its lanes of first
// and second bytes are carried into the next block's (lanes_up1_after), where
// its second byte is made its digraph's second byte, or its third is left
// out. Returns where it stopped.
//
// FAST_BITS is V::fast_bits() and FAST_COMPRESS V::fast_compress(), asked
// once by render_blocks: where the processor compresses bytes, the block is
// compacted so (store_compact_asked), else by store_kept.
template <bool FAST_BITS, bool FAST_COMPRESS, RenderingPassWriter Writer>
const std::uint8_t* render_blocks_unobserved(const std::uint8_t* in, const std::uint8_t* end, Writer& writer) {
    Channel* out = writer.output();
    const StreamSpace space = stream_output_space(out);
    std::uint8_t* o = space.bytes;
    const std::uint8_t* const stop = typo_pairs::render_blocks_stop(in, end, space.count);
    // The last block's characters from its bytes 62 and 63 (bits 0 and 1),
    // and its lanes of first and second bytes, whose last lane is carried.
    Mask carry = 0;
    V::Block carried_starts = V::splat(0);
    V::Block carried_seconds = V::splat(0);
    while (in < stop) {
        const V::Block block = V::load(in);
        const V::Block base = Writer::PLAIN_IS_COPY ? block : V::splat(Writer::plain_byte(0));
        const Mask leads = V::eq_mask64(block, PAIR_LEAD_BYTE);
        if (((leads & (leads - 1)) | leads >> (RENDER_BLOCK - 2) | carry) == 0) {
            o += RENDER_BLOCK - render_block_one_lead<Writer>(in, o, base, leads);
            in += RENDER_BLOCK;
            continue;
        }
        V::Block starts{};
        V::Block low{};
        const Mask chars = block_characters(in, block, starts, low);
        // seconds: lanes of a character's second byte; thirds: of its third.
        const V::Block seconds = V::lanes_up1_after(carried_starts, starts);
        const V::Block thirds = V::lanes_up1_after(carried_seconds, seconds);
        const Mask keep = ~(chars << 2 | carry);
        const V::Block kept = V::bit_andnot(thirds, V::splat(0xFF));
        const V::Block rendered_starts = V::select(starts, digraph_byte_lanes<Writer, 0>(low), base);
        V::Block rendered = rendered_starts;
        // A writer whose digraphs all end in its one plain byte (the origin
        // log's '0') leaves the second bytes as they are stored (a lane
        // never holds both a first and a second byte).
        if constexpr (!SECONDS_PLAIN<Writer>) {
            const V::Block next_low = V::bit_and(V::load(in + 1), V::splat(0x0F));
            rendered = V::select(seconds, digraph_byte_lanes<Writer, 1>(next_low), rendered_starts);
        }
        if constexpr (FAST_COMPRESS)
            o += V::store_compact_asked<true>(o, rendered, keep);
        else
            o += V::store_kept_asked<FAST_BITS>(o, rendered, kept, keep);
        carry = chars >> (RENDER_BLOCK - 2);
        carried_starts = starts;
        carried_seconds = seconds;
        in += RENDER_BLOCK;
    }
    // A character from the last block's byte 62 has its digraph stored: its
    // third byte is left out. One from byte 63 has its first digraph byte
    // stored: the second follows, by its third byte.
    if (carry == 2)
        *o++ = DIGRAPH_BYTES_BY_LAST<Writer, 1>[in[1]];
    in += carry;
    stream_commit_output(out, static_cast<std::uint32_t>(o - space.bytes));
    return in;
}

// Renders from `in` straight into the output window, for as long as blocks
// fit (typo_pairs::render_blocks_stop), in a form with a byte shuffle, for a
// writer that observes the blocks. A
// block without a character is stored as it is (or as plain_byte's one value
// for every byte). A block with one character is stored so, with the
// character's digraph in its place, and the step ends after the character
// (the next step loads the rest again: on prose, where characters are far
// apart, that is the cheaper way). In a block with more, without a branch per
// character: each character's first two bytes become its digraph's two
// bytes, chosen by its third byte, and the third bytes are left out as the
// block is stored (store_kept); the block's output is that many bytes
// shorter. A character that begins in the block's last two bytes ends past
// it: the step takes its last bytes too. Returns where it stopped.
//
// An observer is told of the plain bytes stored (stored_plain) and of each
// digraph (stored_digraph), in order; in a block of several characters, the
// digraph occurrences of what was stored are found the same way instead, as
// the lanes of the output (each output byte's successor is the next lane, or
// the one after where a third byte was left out), and their entries, '1'
// where a character's digraph begins, are stored compacted as well, through
// entry_space and commit_entries. The pair across two steps is the
// observer's own.
//
// FAST_BITS is V::fast_bits(), asked once by render_blocks: the blocks take
// store_kept and extract without asking again.
template <bool FAST_BITS, RenderingPassWriter Writer>
const std::uint8_t* render_blocks_shuffled(const std::uint8_t* in, const std::uint8_t* end, Writer& writer) {
    Channel* out = writer.output();
    const StreamSpace space = stream_output_space(out);
    std::uint8_t* o = space.bytes;
    constexpr bool OBSERVED = typo_pairs::BlockObserver<Writer>;
    const std::uint8_t* const stop = typo_pairs::render_blocks_stop(in, end, space.count);
    while (in < stop) {
        const V::Block block = V::load(in);
        const V::Block base = Writer::PLAIN_IS_COPY ? block : V::splat(Writer::plain_byte(0));
        V::Block starts{};
        V::Block low{};
        // Lead bytes: where characters may begin. One is decided by its
        // next two bytes alone; more by lanes.
        Mask chars = V::eq_mask64(block, PAIR_LEAD_BYTE);
        if ((chars & (chars - 1)) == 0) {
            if (const int k = std::countr_zero(chars);
                chars != 0 && (in[k + 1] != PAIR_SECOND_BYTE || pair_ending_with(in[k + 2]) == nullptr))
                chars = 0;
        } else {
            chars = block_characters(in, block, starts, low);
        }
        V::store(o, base);
        // The block's digraph mask, for an observer told of plain bytes.
        Mask digraphs = 0;
        if constexpr (OBSERVED)
            if ((chars & (chars - 1)) == 0)
                digraphs = digraph_mask64(in);
        if (chars == 0) {
            if constexpr (OBSERVED)
                writer.stored_plain(in, static_cast<int>(RENDER_BLOCK), digraphs);
            in += RENDER_BLOCK;
            o += RENDER_BLOCK;
            continue;
        }
        if ((chars & (chars - 1)) == 0) {
            const int k = std::countr_zero(chars);
            const TypoPair& pair = *pair_ending_with(in[k + 2]);
            o[k] = Writer::digraph_byte(pair, 0);
            o[k + 1] = Writer::digraph_byte(pair, 1);
            if constexpr (OBSERVED) {
                writer.stored_plain(in, k, digraphs);
                writer.stored_digraph(pair);
            }
            in += k + PAIR_CHARACTER_LENGTH;
            o += k + PAIR_DIGRAPH_LENGTH;
            continue;
        }
        const Mask keep = ~(chars << 2);
        // starts: lanes of a character's first byte; seconds: of its second,
        // whose third byte is the next lane's.
        const V::Block seconds = V::lanes_up1(starts);
        const V::Block kept = V::bit_andnot(V::lanes_up1(seconds), V::splat(0xFF));
        const V::Block next_low = V::bit_and(V::load(in + 1), V::splat(0x0F));
        const V::Block rendered = V::select(seconds, digraph_byte_lanes<Writer, 1>(next_low),
                                            V::select(starts, digraph_byte_lanes<Writer, 0>(low), base));
        int n = V::store_kept_asked<FAST_BITS>(o, rendered, kept, keep);
        // A character that begins in the block's last two bytes ends past it:
        // the step takes its last bytes too (past is 1 for byte 62, 2 for
        // byte 63), and one from byte 63 has its digraph's second byte stored
        // after the block's output (stored in any case, and kept only then:
        // no branch that the text decides).
        const int past = static_cast<int>(chars >> (RENDER_BLOCK - 2));
        o[n] = DIGRAPH_BYTES_BY_LAST<Writer, 1>[in[RENDER_BLOCK + 1]];
        n += past >> 1;
        if constexpr (OBSERVED) {
            const V::Block next = V::select(seconds, V::lanes_down<2>(rendered), V::lanes_down<1>(rendered));
            // The last lane kept pairs with the next block: its successor
            // here is 0, which completes no digraph.
            const Mask occurrences = V::mask(digraph_lanes(rendered, next)) & keep;
            static_assert((typo_pairs::LOG_ZERO | 1) == typo_pairs::LOG_ONE);
            std::uint8_t* at = writer.entry_space(o[0]);
            int m = 0;
            if constexpr (FAST_BITS) {
                // In the order of the occurrences, a bit set for each
                // character's digraph, and a lane of entries for each bit.
                const Mask ones = V::extract_asked<true>(chars, occurrences);
                V::store(at, V::bit_or(V::splat(typo_pairs::LOG_ZERO), V::bit_and(V::lanes_of(ones), V::splat(1))));
                m = std::popcount(occurrences);
            } else {
                const V::Block entries = V::bit_or(V::splat(typo_pairs::LOG_ZERO), V::bit_and(starts, V::splat(1)));
                m = V::store_compact(at, entries, occurrences);
            }
            at[m] = typo_pairs::LOG_ONE; // the digraph of a character that ends past the block
            m += past >> 1;
            writer.commit_entries(at, m, o[n - 1]);
        }
        const std::ptrdiff_t used = RENDER_BLOCK + past;
        in += used;
        o += n;
    }
    stream_commit_output(out, static_cast<std::uint32_t>(o - space.bytes));
    return in;
}

// The plain bytes between two characters of one block, at most
// RENDER_GAP_MAX of them, moved to their place in the output: as two 8-byte
// pieces, which may take up to 16 bytes from `from` and store as many.
inline void store_gap(std::uint8_t* to, const std::uint8_t* from, std::ptrdiff_t n) {
    std::memcpy(to, from, 8);
    if (n > 8)
        std::memcpy(to + 8, from + 8, 8);
}

// Renders from `in` straight into the output window, for as long as blocks
// fit (typo_pairs::render_block_fits), in a form without a byte shuffle
// (where gathering and shuffling a block's bytes through memory costs more
// than moving the gaps). Each block is stored into the output
// as plain bytes (the bytes themselves where Writer::PLAIN_IS_COPY, else
// plain_byte's one value for every byte) before it is known to be plain.
// Then the block's characters are taken one after the other from its mask of
// lead bytes, without loading it again: each becomes its digraph, one byte
// to the left of where the block store put it, and the plain bytes after it
// move left with it. Where such a gap is long, the step ends before it, and
// the next step stores what follows as a block again; a character that ends
// past the block ends the step too. An observer is told of each gap and each
// digraph. Returns where it stopped.
template <RenderingPassWriter Writer>
const std::uint8_t* render_blocks_stepwise(const std::uint8_t* in, const std::uint8_t* end, Writer& writer) {
    Channel* out = writer.output();
    const StreamSpace space = stream_output_space(out);
    std::uint8_t* o = space.bytes;
    std::uint8_t* const o_end = space.bytes + space.count;
    while (typo_pairs::render_block_fits(in, end, o, o_end)) {
        const V::Block block = V::load(in);
        if constexpr (Writer::PLAIN_IS_COPY)
            V::store(o, block);
        else
            V::store(o, V::splat(Writer::plain_byte(0)));
        Mask leads = V::eq_mask64(block, PAIR_LEAD_BYTE);
        Mask digraphs = 0;
        if constexpr (typo_pairs::BlockObserver<Writer>)
            digraphs = digraph_mask64(in);
        std::ptrdiff_t done = 0;   // bytes of the block rendered
        std::ptrdiff_t shrunk = 0; // characters among them: the output is this much shorter
        // Takes the plain bytes from `done` up to `to`: moved into place (the
        // first gap, and every gap of a writer that stores one plain value,
        // lies where the block store put it) and told to an observer. False,
        // with nothing taken, for a gap too long to move.
        const auto take_gap = [&](std::ptrdiff_t to) {
            if constexpr (Writer::PLAIN_IS_COPY) {
                if (shrunk != 0) {
                    if (to - done > typo_pairs::RENDER_GAP_MAX)
                        return false;
                    store_gap(o + done - shrunk, in + done, to - done);
                }
            }
            if constexpr (typo_pairs::BlockObserver<Writer>)
                writer.stored_plain(in + done, static_cast<int>(to - done), digraphs >> done);
            return true;
        };
        // A character's second and third bytes are no lead bytes, so once
        // one ends past the block, no lead is left.
        while (leads != 0) {
            const int k = std::countr_zero(leads);
            leads &= leads - 1;
            const TypoPair* pair = in[k + 1] == PAIR_SECOND_BYTE ? pair_ending_with(in[k + 2]) : nullptr;
            if (pair == nullptr)
                continue; // a plain byte of the gap
            if (!take_gap(k))
                break;
            o[k - shrunk] = Writer::digraph_byte(*pair, 0);
            o[k - shrunk + 1] = Writer::digraph_byte(*pair, 1);
            if constexpr (typo_pairs::BlockObserver<Writer>)
                writer.stored_digraph(*pair);
            done = k + PAIR_CHARACTER_LENGTH;
            ++shrunk;
        }
        // The rest of the block is plain: the last gap.
        if (leads == 0 && done < RENDER_BLOCK && take_gap(RENDER_BLOCK))
            done = RENDER_BLOCK;
        in += done;
        o += done - shrunk;
    }
    stream_commit_output(out, static_cast<std::uint32_t>(o - space.bytes));
    return in;
}

template <RenderingPassWriter Writer>
const std::uint8_t* render_blocks(const std::uint8_t* in, const std::uint8_t* end, Writer& writer) {
    if constexpr (!V::BYTE_SHUFFLE)
        return render_blocks_stepwise(in, end, writer);
    else if constexpr (typo_pairs::BlockObserver<Writer>)
        return V::fast_bits() ? render_blocks_shuffled<true>(in, end, writer)
                              : render_blocks_shuffled<false>(in, end, writer);
    else if (V::fast_compress())
        return render_blocks_unobserved<false, true>(in, end, writer);
    else
        return V::fast_bits() ? render_blocks_unobserved<true, false>(in, end, writer)
                              : render_blocks_unobserved<false, false>(in, end, writer);
}

template <RenderingPassWriter Writer>
void render_input(Channel* in, Writer& writer) {
    std::uint32_t held = 0; // leading bytes of LEAD_PREFIX read and not yet given to the writer

    for (;;) {
        const StreamWindow window = stream_take_window(in);
        if (window.count == 0)
            break;
        const std::uint8_t* next = window.bytes;
        const std::uint8_t* const end = window.bytes + window.count;

        // What is held meets the window's first bytes. A byte that ends the
        // held bytes without completing a character is left for the scan:
        // it may itself be a lead byte.
        while (held != 0 && next != end) {
            if (held == 1 && *next == PAIR_SECOND_BYTE) {
                held = 2;
                ++next;
                continue;
            }
            if (held == 2) {
                if (const TypoPair* pair = pair_ending_with(*next)) {
                    writer.digraph(*pair);
                    held = 0;
                    ++next;
                    break;
                }
            }
            writer.plain(LEAD_PREFIX, held);
            held = 0;
        }
        if (held != 0)
            continue; // the window held only the second byte

        // The rest of the window: plain runs from `run` on, up to the next
        // character; lead bytes that begin none stay in the run.
        const std::uint8_t* run = next;
        const std::uint8_t* scan = next;
        for (;;) {
            if (run == scan)
                run = scan = render_blocks(run, end, writer);
            const std::uint8_t* lead = find_lead_byte(scan, end);
            const auto left = end - lead;
            if (left >= PAIR_CHARACTER_LENGTH) {
                const TypoPair* pair = lead[1] == PAIR_SECOND_BYTE ? pair_ending_with(lead[2]) : nullptr;
                if (pair != nullptr) {
                    writer.plain(run, static_cast<std::size_t>(lead - run));
                    writer.digraph(*pair);
                    run = scan = lead + PAIR_CHARACTER_LENGTH;
                } else {
                    scan = lead + 1;
                }
                continue;
            }
            if (left == 2 && lead[1] != PAIR_SECOND_BYTE) {
                scan = lead + 1; // the last byte may be a lead byte of its own
                continue;
            }
            // The end of the window, perhaps with one or two bytes to hold.
            writer.plain(run, static_cast<std::size_t>(lead - run));
            held = static_cast<std::uint32_t>(left);
            break;
        }
    }
    // A lead byte or E2 80 at the very end began no character.
    writer.plain(LEAD_PREFIX, held);
}

template <RenderingPassWriter Writer>
requires std::constructible_from<Writer, Channel*>
void render_body(StreamContext* context) {
    Writer writer(stream_channel(context, CHANNEL_OUT));
    render_input(stream_channel(context, CHANNEL_IN1), writer);
    stream_yield(context, YIELD_DONE);
}
