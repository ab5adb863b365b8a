// The backward log, one byte step at a time.
//
// Every byte taken becomes one position with one entry in the log ring. The
// entry starts as '0'; the next byte turns it into '1' when the two bytes form
// a digraph. An entry therefore cannot go out before its successor has been
// seen, and the body holds entries back: nothing is written until
// DELAY_WINDOW positions are held, then one entry goes out per byte taken, and
// the entries still held go out when the text ends.
//
// The two position counters are 32-bit and may wrap: they are used only
// through their difference (the held count) and their low eight bits (the
// ring index), so a text longer than 4 GiB needs no special case.
#include "digraph_log/digraph_log.h"

namespace digraph_log {

namespace {

using typo_pairs::DIGRAPH_REGISTERS;
using typo_pairs::LOG_ONE;
using typo_pairs::LOG_ZERO;
using typo_pairs::PAIR_COUNT;

static_assert(LOG_RING_SIZE == 256, "the ring is indexed by a position's low eight bits");
static_assert(DELAY_WINDOW >= 2, "the entry before the current byte must still be held when it is marked");
static_assert(DELAY_WINDOW < LOG_RING_SIZE, "a new entry must never overwrite one that is still held");

constexpr std::uint8_t ring_index(std::uint32_t position) { return static_cast<std::uint8_t>(position); }

// The register after taking byte b: the earlier byte moves into the high bits.
constexpr std::uint16_t shift_in(std::uint16_t reg, std::uint8_t b) {
    return static_cast<std::uint16_t>((reg << 8) | b);
}

} // namespace

void reference_body(StreamContext* context) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* log = stream_channel(context, CHANNEL_OUT);

    // One register per pair, in table order, all fed the same bytes.
    std::uint16_t registers[PAIR_COUNT] = {};
    // Every entry is written by its own byte before it is read; the fill only
    // keeps the ring from ever holding anything but log entries.
    std::uint8_t log_ring[LOG_RING_SIZE];
    for (std::uint8_t& entry : log_ring)
        entry = LOG_ZERO;
    std::uint32_t positions_seen = 0;
    std::uint32_t positions_emitted = 0;

    // Writes the oldest held entry.
    auto emit_oldest = [&] {
        stream_put_byte(log, log_ring[ring_index(positions_emitted)]);
        ++positions_emitted;
    };

    for (;;) {
        // The whole window counts as read at once and is scanned in place.
        const StreamWindow window = stream_take_window(text);
        if (window.count == 0)
            break; // the text has ended

        for (std::uint32_t i = 0; i < window.count; ++i) {
            const std::uint8_t b = window.bytes[i];

            // 1. The byte is position n - 1; its entry starts as '0'.
            const std::uint32_t n = ++positions_seen;
            log_ring[ring_index(n - 1)] = LOG_ZERO;

            // 2. Shift the byte into every register.
            for (std::uint16_t& reg : registers)
                reg = shift_in(reg, b);

            // 3. Entries not yet written out, this byte's included.
            const std::uint32_t held = n - positions_emitted;

            // 4. A digraph ending at this byte marks the byte before it. At
            // most one pair can match, since the registers are all equal. The
            // held test fails only at the very first byte, where no pair can
            // match anyway; it keeps a mark from reaching an entry already out.
            for (std::size_t pair = 0; pair < PAIR_COUNT; ++pair) {
                if (registers[pair] == DIGRAPH_REGISTERS[pair]) {
                    if (held >= 2)
                        log_ring[ring_index(n - 2)] = LOG_ONE;
                    break;
                }
            }

            // 5. Once the delay window is full, the oldest entry is final.
            // This may fill the output window and yield mid-window; the
            // driver leaves the input buffer alone then.
            if (held >= DELAY_WINDOW)
                emit_oldest();
        }
    }

    // Drain: the last byte has no successor, so every held entry is final.
    while (positions_emitted != positions_seen)
        emit_oldest();

    stream_yield(context, YIELD_DONE);
}

} // namespace digraph_log
