// The backward log, a window at a time.
//
// The reference body writes the entry of position p right after byte p + 127
// is taken, so that between windows the entries of the last 127 positions
// (or of all positions, while fewer have been seen) are held. This body holds
// exactly those entries too, oldest first, in `held`, and per window
//   1. decides the newest held entry with the window's first byte,
//   2. writes the held entries that the window pushes out of the delay window,
//   3. marks the window's bytes that go out as well straight into the output
//      window, as many as fit at a time, and
//   4. marks the window's last bytes into `held`; the very last byte's entry
//      stays '0' until the next window (or the end) decides it.
// It thus writes the same entries between the same refills as the reference
// body, and its output windows fill, and are handed over, at the same points.
#include <cstring>

#include "digraph_log.h"
#include "digraph_marks.h"

namespace digraph_log {

namespace {

// Entries held between windows; the reference body holds as many.
constexpr std::uint32_t HELD_LIMIT = DELAY_WINDOW - 1;

// Writes the entries of the n positions of bytes[0..n) (which needs bytes[n])
// into the output window, in pieces as large as the window's free part.
template <MarkFunction mark>
void write_marks(Channel* log, const std::uint8_t* bytes, std::size_t n) {
    while (n != 0) {
        const StreamSpace space = stream_output_space(log);
        const std::uint32_t k = n < space.count ? static_cast<std::uint32_t>(n) : space.count;
        mark(bytes, k, space.bytes);
        bytes += k;
        n -= k;
        stream_commit_output(log, k); // hands a full window over at once
    }
}

template <MarkFunction mark>
void run(StreamContext* context) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* log = stream_channel(context, CHANNEL_OUT);

    std::uint8_t held[HELD_LIMIT];
    std::uint32_t held_count = 0;
    std::uint8_t newest_byte = 0; // the byte of the newest held position

    for (;;) {
        const StreamWindow window = stream_take_window(text);
        if (window.count == 0)
            break; // the text has ended
        const std::uint8_t* bytes = window.bytes;
        const std::uint32_t k = window.count;

        if (held_count != 0) {
            const std::uint8_t pair[2] = {newest_byte, bytes[0]};
            mark(pair, 1, &held[held_count - 1]);
        }

        // Positions held after this window, and how many go out now.
        const std::uint64_t total = std::uint64_t{held_count} + k;
        const std::uint32_t keep = total < HELD_LIMIT ? static_cast<std::uint32_t>(total) : HELD_LIMIT;
        const std::uint64_t out_count = total - keep;

        // Window bytes from `first_kept` on end up held.
        std::uint32_t first_kept = 0;
        if (out_count < held_count) {
            // A short window: some held entries stay, and all of the window's join them.
            const auto leaving = static_cast<std::uint32_t>(out_count);
            stream_put_bytes(log, held, leaving);
            held_count -= leaving;
            std::memmove(held, held + leaving, held_count);
        } else {
            stream_put_bytes(log, held, held_count);
            first_kept = static_cast<std::uint32_t>(out_count - held_count);
            write_marks<mark>(log, bytes, first_kept);
            held_count = 0;
        }
        const std::uint32_t joining = k - first_kept;
        mark(bytes + first_kept, joining - 1, held + held_count);
        held[held_count + joining - 1] = LOG_PLAIN;
        held_count += joining;
        newest_byte = bytes[k - 1];
    }

    // The drain: the last byte has no successor, so every held entry is final.
    stream_put_bytes(log, held, held_count);
    stream_yield(context, YIELD_DONE);
}

} // namespace

void filter_body(StreamContext* context) { run<mark_digraphs>(context); }

void portable_body(StreamContext* context) { run<mark_digraphs_portable>(context); }

} // namespace digraph_log
