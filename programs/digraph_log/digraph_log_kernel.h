// digraph-log's fast body over the vector form V (see digraph_log_fast.cpp),
// compiled once per form by each_form.h. Its entries:
//
//   mark_digraphs   the marking loop (a MarkFunction)
//   digraph_body    the body

#include "pairs/digraph_mask_kernel.h"

// A block of 64 entries at a time: the block's bytes against the block one
// byte further on, so the last block reads bytes[n] and no further. The last
// entries, short of a block, are the block that ends at entry n, marked
// again; fewer than a block of entries are marked one byte at a time.
//
// The entries of one block, inlined into the loop in every form (a lambda
// was called for each block in some).
TYPOTRIP_VECTOR_OP void mark_block(const std::uint8_t* bytes, std::uint8_t* entries) {
    const V::Block marks = digraph_lanes(V::load(bytes), V::load(bytes + 1));
    V::store(entries, V::bit_or(V::splat(LOG_ZERO), V::bit_and(marks, V::splat(LOG_ONE_BIT))));
}

void mark_digraphs(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries) {
    if (n < BLOCK_BYTES) {
        mark_bytes(bytes, 0, n, entries);
        return;
    }
    std::size_t i = 0;
    for (; i + BLOCK_BYTES <= n; i += BLOCK_BYTES)
        mark_block(bytes + i, entries + i);
    if (i != n)
        mark_block(bytes + n - BLOCK_BYTES, entries + n - BLOCK_BYTES);
}

// Writes the entries of the n positions of bytes[0..n) (which needs bytes[n])
// into the output window, in pieces as large as the window's free part.
void write_marks(Channel* log, const std::uint8_t* bytes, std::size_t n) {
    while (n != 0) {
        const StreamSpace space = stream_output_space(log);
        const std::uint32_t k = n < space.count ? static_cast<std::uint32_t>(n) : space.count;
        mark_digraphs(bytes, k, space.bytes);
        bytes += k;
        n -= k;
        stream_commit_output(log, k); // hands a full window over at once
    }
}

void digraph_body(StreamContext* context) {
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
            mark_digraphs(pair, 1, &held[held_count - 1]);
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
            write_marks(log, bytes, first_kept);
            held_count = 0;
        }
        const std::uint32_t joining = k - first_kept;
        mark_digraphs(bytes + first_kept, joining - 1, held + held_count);
        held[held_count + joining - 1] = LOG_ZERO;
        held_count += joining;
        newest_byte = bytes[k - 1];
    }

    // The drain: the last byte has no successor, so every held entry is final.
    stream_put_bytes(log, held, held_count);
    stream_yield(context, YIELD_DONE);
}
