// The ASCII rendering in one pass from left to right. Only a lead byte E2 can
// start a character of the pair table, so the text is a succession of plain
// runs, copied as they are, and lead bytes, which a three-state machine
// resolves: a lead byte, then E2 80, is held back until the next byte says
// whether it begins a character. What is held survives the end of a window,
// so a character split across windows is handled like any other.
//
// This is the reference body, one output byte at a time; the program runs
// filter_body, which is held to it.
#include "typo_ascii/typo_ascii.h"

#include <cstdint>

#include "pairs/typo_pairs.h"

namespace typo_ascii {

namespace {

using typo_pairs::PAIR_LEAD_BYTE;
using typo_pairs::PAIR_SECOND_BYTE;
using typo_pairs::TypoPair;

// How much of a possible character has been read and not yet written.
enum Held : std::uint8_t {
    HELD_NOTHING,     // between characters
    HELD_LEAD,        // E2
    HELD_LEAD_SECOND, // E2 80
};

void put_held(Channel* out, Held held) {
    if (held >= HELD_LEAD)
        stream_put_byte(out, PAIR_LEAD_BYTE);
    if (held >= HELD_LEAD_SECOND)
        stream_put_byte(out, PAIR_SECOND_BYTE);
}

// Copies the bytes from `from` up to the next lead byte (or `end`) unchanged
// and returns where it stopped. Nothing is held while it runs.
const std::uint8_t* copy_plain_run(Channel* out, const std::uint8_t* from, const std::uint8_t* end) {
    while (from != end && *from != PAIR_LEAD_BYTE)
        stream_put_byte(out, *from++);
    return from;
}

// One byte after what is held: completes a character, holds more, or writes
// out what was held (it began no character) and then the byte itself, which
// may be a new lead byte to hold.
Held step(Channel* out, Held held, std::uint8_t byte) {
    if (held == HELD_LEAD && byte == PAIR_SECOND_BYTE)
        return HELD_LEAD_SECOND;
    if (held == HELD_LEAD_SECOND) {
        if (const TypoPair* pair = typo_pairs::pair_of_character(typo_pairs::pair_character(byte))) {
            for (std::uint8_t digraph_byte : pair->digraph)
                stream_put_byte(out, digraph_byte);
            return HELD_NOTHING;
        }
    }
    put_held(out, held);
    if (byte == PAIR_LEAD_BYTE)
        return HELD_LEAD;
    stream_put_byte(out, byte);
    return HELD_NOTHING;
}

} // namespace

void reference_body(StreamContext* context) {
    Channel* in = stream_channel(context, CHANNEL_IN1);
    Channel* out = stream_channel(context, CHANNEL_OUT);

    Held held = HELD_NOTHING;
    for (;;) {
        const StreamWindow window = stream_take_window(in);
        if (window.count == 0)
            break;
        const std::uint8_t* next = window.bytes;
        const std::uint8_t* const end = window.bytes + window.count;
        while (next != end) {
            if (held == HELD_NOTHING) {
                next = copy_plain_run(out, next, end);
                if (next == end)
                    break;
            }
            held = step(out, held, *next++);
        }
    }
    // A lead byte or E2 80 at the very end began no character.
    put_held(out, held);
    stream_yield(context, YIELD_DONE);
}

} // namespace typo_ascii
