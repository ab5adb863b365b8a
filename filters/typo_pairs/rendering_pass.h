// The ASCII rendering as one pass over whole windows, shared by the bodies
// that write the rendering and its origin log. The pass finds the lead bytes
// with a bulk scan and tells a writer what the rendering is made of:
//
//   writer.plain(bytes, n)  n bytes taken over unchanged (n may be 0)
//   writer.digraph(pair)    one of the six characters, replaced by pair.digraph
//
// A lead byte, or E2 80, at the end of a window may begin a character that the
// next window completes, so the pass holds it back and settles it with the
// next window's first bytes; held bytes that begin no character reach the
// writer as plain bytes from LEAD_PREFIX.
#ifndef TYPOTRIP_RENDERING_PASS_H
#define TYPOTRIP_RENDERING_PASS_H

#include <cstddef>
#include <cstdint>

#include "lead_byte_scan.h"
#include "stream.h"
#include "typo_pairs.h"

namespace typo_pairs {

// The bytes that can be held: the first one or two bytes of every character.
inline constexpr std::uint8_t LEAD_PREFIX[PAIR_CHARACTER_LENGTH - 1] = {PAIR_LEAD_BYTE, PAIR_SECOND_BYTE};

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
