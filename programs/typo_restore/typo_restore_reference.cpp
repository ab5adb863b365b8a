// The step-by-step body of typo-restore.
//
// Every byte placed in the output stream takes the next position. A position
// is written out only once 128 positions are held, so when a chosen digraph
// is seen its two bytes are still held: the body takes their two positions
// back, restores the shift registers to their value before the digraph, and
// feeds the three bytes of the character in their place.
#include "typo_restore/typo_restore.h"

#include <cstdint>

#include "pairs/typo_pairs.h"

namespace typo_restore {
namespace {

// The pairs are tested in table order: each one's digraph as the value of a
// shift register after its two bytes, and the UTF-8 bytes of its character.
using typo_pairs::DIGRAPH_REGISTERS;
using typo_pairs::PAIR_COUNT;
using typo_pairs::PAIR_TABLE;

// Bytes of the UTF-8 encoding of each of the six characters.
inline constexpr int REPLACEMENT_LENGTH = typo_pairs::PAIR_CHARACTER_LENGTH;

// The log entry that marks a digraph (backward log) or a chosen replacement
// (choice log). Every other value, the end of a log included, means no.
using typo_pairs::LOG_ONE;

// Per-position state lives in rings indexed by a position's low eight bits.
inline constexpr std::uint32_t RING_SIZE = 256;
inline constexpr std::uint32_t RING_MASK = RING_SIZE - 1;
// Positions held before the oldest one is written out.
inline constexpr std::uint32_t DELAY_WINDOW = 128;
// A rewind takes back the two positions of a digraph.
inline constexpr std::uint32_t DIGRAPH_LENGTH = 2;
inline constexpr int BYTE_BITS = 8;

static_assert((RING_SIZE & RING_MASK) == 0, "ring indices are the low bits of a position");
// The held positions and the history entry at either end of them (the value
// before the oldest held byte, the value after the newest) must all have
// their own ring entries.
static_assert(DELAY_WINDOW + 1 <= RING_SIZE, "a ring entry would be overwritten while still needed");
static_assert(DIGRAPH_LENGTH <= DELAY_WINDOW, "a digraph's first byte must still be held when it is judged");

struct RestoreState {
    std::uint8_t text_ring[RING_SIZE]{};            // byte at position p, at p mod 256
    std::uint8_t log_ring[RING_SIZE]{};             // effective log byte stored with position p
    std::uint16_t registers[PAIR_COUNT]{};          // last two bytes placed, the earlier one high
    std::uint16_t history[PAIR_COUNT][RING_SIZE]{}; // register k after the first p positions, at p mod 256
    std::uint32_t placed = 0;                       // positions in the output stream so far
    std::uint32_t emitted = 0;                      // positions written to the output so far
    std::uint8_t replacement[REPLACEMENT_LENGTH]{}; // the character being fed in a digraph's place
    int replacement_left = 0;                       // bytes of it still to feed
    bool replay = false;                            // feeding a replacement: the pair tests are off
};

// Positions placed but not yet written out. The counters are only ever used
// through this difference and their low bits, so both may wrap.
std::uint32_t held(const RestoreState& state) { return state.placed - state.emitted; }

void write_oldest(RestoreState& state, Channel* out) {
    stream_put_byte(out, state.text_ring[state.emitted & RING_MASK]);
    ++state.emitted;
}

// Called after a byte was placed: if the registers hold a digraph whose first
// byte is still held, that byte's effective log entry decides. When it is
// '1', the digraph's two positions are taken back and its character becomes
// the replacement to feed.
void judge_digraph(RestoreState& state) {
    for (std::size_t k = 0; k < PAIR_COUNT; ++k) {
        if (state.registers[k] != DIGRAPH_REGISTERS[k] || held(state) < DIGRAPH_LENGTH)
            continue;
        const std::uint32_t first = state.placed - DIGRAPH_LENGTH; // position of the digraph's first byte
        if (state.log_ring[first & RING_MASK] == LOG_ONE) {
            state.placed = first;
            for (int j = 0; j < PAIR_COUNT; ++j)
                state.registers[j] = state.history[j][first & RING_MASK];
            state.replay = true;
            const auto character = typo_pairs::character_bytes(PAIR_TABLE[k]);
            for (std::size_t i = 0; i < REPLACEMENT_LENGTH; ++i)
                state.replacement[i] = character[i];
            state.replacement_left = REPLACEMENT_LENGTH;
        }
        // The registers always hold the same value, so no other pair can match.
        return;
    }
}

// Places byte x with effective log byte `log` at the next position, judges a
// digraph ending there, and writes the oldest position once the delay window
// is full.
void byte_step(RestoreState& state, std::uint8_t x, int log, Channel* out) {
    const std::uint32_t n = state.placed;
    state.text_ring[n & RING_MASK] = x;
    state.log_ring[n & RING_MASK] = static_cast<std::uint8_t>(log); // STREAM_END is kept as 0xFF
    state.placed = n + 1;

    for (int k = 0; k < PAIR_COUNT; ++k) {
        state.registers[k] = static_cast<std::uint16_t>(state.registers[k] << BYTE_BITS | x);
        state.history[k][state.placed & RING_MASK] = state.registers[k];
    }

    if (!state.replay)
        judge_digraph(state);

    // A rewind comes before this test, so the step that detects a
    // replacement never writes.
    if (held(state) >= DELAY_WINDOW)
        write_oldest(state, out);
}

// The body, its position counters starting at `first_position`.
void reference_from(StreamContext* context, std::uint32_t first_position) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* backward = stream_channel(context, CHANNEL_IN2);
    Channel* choice = stream_channel(context, CHANNEL_IN3);
    Channel* out = stream_channel(context, CHANNEL_OUT);

    RestoreState state{};
    state.placed = state.emitted = first_position;
    for (;;) {
        state.replay = false;
        const int t = stream_get_byte(text);
        if (t == STREAM_END)
            break; // neither log is read once the text has ended

        // The effective log byte: the backward-log entry, or for a '1' there
        // the next choice-log entry. An ended log gives STREAM_END.
        int log = stream_get_byte(backward);
        if (log == LOG_ONE)
            log = stream_get_byte(choice);

        byte_step(state, static_cast<std::uint8_t>(t), log, out);

        // The replacement bytes take the digraph's log byte along; no pair
        // begins with any of them, so those entries are never judged.
        while (state.replacement_left > 0) {
            const std::uint8_t x = state.replacement[REPLACEMENT_LENGTH - state.replacement_left];
            --state.replacement_left;
            byte_step(state, x, log, out);
        }
    }

    // Drain: everything still held goes out.
    while (state.emitted != state.placed)
        write_oldest(state, out);
    stream_yield(context, YIELD_DONE);
}

} // namespace

void reference_body(StreamContext* context) { reference_from(context, 0); }

void reference_body_near_wrap(StreamContext* context) { reference_from(context, typo_pairs::NEAR_WRAP_POSITION); }

} // namespace typo_restore
