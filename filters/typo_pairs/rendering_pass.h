// The ASCII rendering as one pass over whole windows, shared by the bodies
// that write the rendering and its origin log. The pass finds the lead bytes
// with a bulk scan and tells a writer what the rendering is made of:
//
//   writer.plain(bytes, n)  n bytes taken over unchanged (n may be 0)
//   writer.digraph(pair)    one of the six characters, replaced by pair.digraph
//
// Where the machine has vectors, long stretches skip the calls: the writer
// also says what it writes for a block of plain bytes and for a digraph
// (plain_block, plain_byte, digraph_bytes), and the pass stores that straight
// into the output window while it scans (see render_blocks).
//
// A lead byte, or E2 80, at the end of a window may begin a character that the
// next window completes, so the pass holds it back and settles it with the
// next window's first bytes; held bytes that begin no character reach the
// writer as plain bytes from LEAD_PREFIX.
#ifndef TYPOTRIP_RENDERING_PASS_H
#define TYPOTRIP_RENDERING_PASS_H

#include <bit>
#include <cstddef>
#include <cstdint>

#include "lead_byte_scan.h"
#include "stream.h"
#include "typo_pairs.h"

namespace typo_pairs {

// The bytes that can be held: the first one or two bytes of every character.
inline constexpr std::uint8_t LEAD_PREFIX[PAIR_CHARACTER_LENGTH - 1] = {PAIR_LEAD_BYTE, PAIR_SECOND_BYTE};

#if defined(__SSE2__)
// Bytes scanned and stored per step of render_blocks: four vectors.
inline constexpr std::ptrdiff_t RENDER_BLOCK = 64;

// Renders from `in` while a whole block and a character after it are left in
// the window and a block and a digraph fit in the output window. Each block is
// stored into the output as plain bytes before it is known to be plain; a
// lead byte in it then moves the output on only to that byte, so what follows
// it is stored again by the next step. Returns where it stopped.
template <class Writer>
const std::uint8_t* render_blocks(const std::uint8_t* in, const std::uint8_t* end, Writer& writer) {
    constexpr std::ptrdiff_t VECTOR = 16;
    Channel* out = writer.output();
    const StreamSpace space = stream_output_space(out);
    std::uint8_t* o = space.bytes;
    std::uint8_t* const o_end = space.bytes + space.count;
    const __m128i lead = _mm_set1_epi8(static_cast<char>(PAIR_LEAD_BYTE));
    auto mask = [lead](__m128i v) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lead))));
    };

    while (end - in >= RENDER_BLOCK + PAIR_CHARACTER_LENGTH && o_end - o >= RENDER_BLOCK + PAIR_DIGRAPH_LENGTH) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + VECTOR));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * VECTOR));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * VECTOR));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Writer::plain_block(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + VECTOR), Writer::plain_block(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * VECTOR), Writer::plain_block(c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * VECTOR), Writer::plain_block(d));
        const std::uint64_t leads = mask(a) | mask(b) << VECTOR | mask(c) << 2 * VECTOR | mask(d) << 3 * VECTOR;
        if (leads == 0) {
            in += RENDER_BLOCK;
            o += RENDER_BLOCK;
            continue;
        }
        const int k = std::countr_zero(leads);
        in += k;
        o += k;
        const TypoPair* pair = in[1] == PAIR_SECOND_BYTE ? pair_ending_with(in[2]) : nullptr;
        if (pair != nullptr) {
            Writer::digraph_bytes(*pair, o);
            o += PAIR_DIGRAPH_LENGTH;
            in += PAIR_CHARACTER_LENGTH;
        } else {
            *o++ = Writer::plain_byte(*in++); // a lead byte that begins no character
        }
    }
    stream_commit_output(out, static_cast<std::uint32_t>(o - space.bytes));
    return in;
}
#endif

template <class Writer>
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
#if defined(__SSE2__)
            if (run == scan)
                run = scan = render_blocks(run, end, writer);
#endif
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

} // namespace typo_pairs

#endif
