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
using typo_pairs::PAIR_LEAD_BYTE;
using typo_pairs::PAIR_SECOND_BYTE;
using typo_pairs::pair_ending_with;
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

// The plain bytes between two characters of one block, at most
// RENDER_GAP_MAX of them, moved to their place in the output: as two 8-byte
// pieces, which may take up to 16 bytes from `from` and store as many.
inline void store_gap(std::uint8_t* to, const std::uint8_t* from, std::ptrdiff_t n) {
    std::memcpy(to, from, 8);
    if (n > 8)
        std::memcpy(to + 8, from + 8, 8);
}

// Renders from `in` straight into the output window, for as long as blocks
// fit (typo_pairs::render_block_fits). Each block is stored into the output
// as plain bytes (the bytes themselves where Writer::PLAIN_IS_COPY, else
// plain_byte's one value for every byte) before it is known to be plain.
// Then the block's characters are taken one after the other from its mask of
// lead bytes, without loading it again: each becomes its digraph, one byte
// to the left of where the block store put it, and the plain bytes after it
// move left with it. Where such a gap is long, the step ends before it, and
// the next step stores what follows as a block again; a character that ends
// past the block ends the step too. Returns where it stopped.
template <RenderingPassWriter Writer>
const std::uint8_t* render_blocks(const std::uint8_t* in, const std::uint8_t* end, Writer& writer) {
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
        std::ptrdiff_t done = 0;  // bytes of the block rendered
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
            Writer::digraph_bytes(*pair, o + k - shrunk);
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
