// The origin log, step by step: every byte of the text is placed at the next
// position of the ASCII rendering; when the last three bytes placed are one of
// the six characters, their positions are taken back and the character's
// digraph is placed there instead. Each position's log entry is held back for
// 128 positions, so that a character recognised at its last byte can still
// rewrite the entries of its first two.
//
// This is the plain reference body: one byte step at a time, exactly as the
// log is defined. The program runs filter_body, which is held to it.
#include "typo_origins/typo_origins.h"

#include <cstdint>

#include "pairs/typo_pairs.h"

namespace typo_origins {

namespace {

using typo_pairs::LOG_ONE;
using typo_pairs::LOG_ZERO;
using typo_pairs::PAIR_CHARACTER_LENGTH;
using typo_pairs::PAIR_DIGRAPH_LENGTH;
using typo_pairs::TypoPair;

// Per-position state lives in rings indexed by the position's low eight bits.
constexpr std::uint32_t RING_SIZE = 256;
constexpr std::uint32_t RING_MASK = RING_SIZE - 1;

// An entry is written out only once this many positions are held.
constexpr std::uint32_t DELAY_WINDOW = 128;

// The shift register keeps the last three bytes placed, the earliest highest.
constexpr std::uint32_t REGISTER_MASK = 0xFFFFFF;

// A replacement takes back three held positions and places two, so the rings
// must cover the delay window and the three positions of a character.
static_assert(DELAY_WINDOW + PAIR_CHARACTER_LENGTH <= RING_SIZE);
static_assert((RING_SIZE & RING_MASK) == 0, "the ring index is the low bits of a position");
static_assert(PAIR_CHARACTER_LENGTH * 8 == 24, "the register holds one character");

// The body, its position counters starting at `first_position`.
void reference_from(StreamContext* context, std::uint32_t first_position) {
    Channel* in = stream_channel(context, CHANNEL_IN1);
    Channel* out = stream_channel(context, CHANNEL_OUT);

    // The six registers of the pair table are fed the same bytes and restored
    // from the same position, so they always agree: one register and one
    // history ring stand for all six, and each pair is tested against it.
    std::uint32_t shift_register = 0;
    std::uint32_t history[RING_SIZE] = {}; // register after p positions placed, at p mod 256
    std::uint8_t log_ring[RING_SIZE];      // entry of position p, at p mod 256
    for (std::uint8_t& entry : log_ring)
        entry = LOG_ZERO;

    // Both counters wrap; only their difference and their low bits are used.
    std::uint32_t placed = first_position;
    std::uint32_t emitted = first_position;
    bool mark = false; // the next position placed is the first byte of a digraph

    for (;;) {
        const StreamWindow window = stream_take_window(in);
        if (window.count == 0)
            break;

        // The bytes still to be placed: the window, or during a replay the
        // two bytes of a digraph, which are placed without testing the pairs.
        const std::uint8_t* source = window.bytes;
        std::uint32_t left = window.count;
        bool replay = false;

        while (left != 0) {
            const std::uint8_t byte = *source++;
            --left;

            // Place the byte: its log entry, then the register after it.
            log_ring[placed & RING_MASK] = mark ? LOG_ONE : LOG_ZERO;
            mark = false;
            ++placed;
            shift_register = (shift_register << 8 | byte) & REGISTER_MASK;
            history[placed & RING_MASK] = shift_register;

            // A character counts only while its first byte is still held.
            if (!replay && placed - emitted >= PAIR_CHARACTER_LENGTH) {
                if (const TypoPair* pair = typo_pairs::pair_of_character(shift_register)) {
                    placed -= PAIR_CHARACTER_LENGTH;
                    stream_give_back(in, left); // the rest of the window, taken again next
                    shift_register = history[placed & RING_MASK];
                    replay = true;
                    mark = true;
                    source = pair->digraph;
                    left = PAIR_DIGRAPH_LENGTH;
                }
            }

            if (placed - emitted >= DELAY_WINDOW) {
                stream_put_byte(out, log_ring[emitted & RING_MASK]);
                ++emitted;
            }
        }
    }

    // The end of the input: every entry still held.
    while (emitted != placed) {
        stream_put_byte(out, log_ring[emitted & RING_MASK]);
        ++emitted;
    }
    stream_yield(context, YIELD_DONE);
}

} // namespace

void reference_body(StreamContext* context) { reference_from(context, 0); }

void reference_body_near_wrap(StreamContext* context) { reference_from(context, typo_pairs::NEAR_WRAP_POSITION); }

} // namespace typo_origins
