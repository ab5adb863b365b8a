/*
 * Decides whether a file has the packed layout, and whether its choice log matches its rendering.
 * Input that cannot seek goes through copy_packed_stream first, which counts digraphs as it
 * copies, so that the rendering need not be read again. The layout check then reads the length
 * field and splits the file into its parts, and the contents check reads the log and, where no
 * count exists yet, the rendering. Every bulk read goes through the one static buffer, so each
 * piece must be used up before the next read.
 */
#include "packing/packed_check.h"

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "packing/packed_format.h"
#include "pairs/digraph_mask.h"
#include "pairs/typo_pairs.h"
#include "runtime/stream.h"
#include "trip/io.h"

namespace {

std::uint8_t buffer[STREAM_BUFFER_SIZE];

} // namespace

// The kernel is compiled once per vector form, which gives the count_digraphs functions that
// COUNT_FORMS gathers.
#define TYPOTRIP_VECTOR_KERNEL "pairs/digraph_mask_kernel.h"
#include "vectors/each_form.h"

namespace {

// The digraphs among bytes[0..n), counted with the widest vector form the
// processor has.
using CountFunction = std::uint64_t (*)(const std::uint8_t* bytes, std::size_t n);
constexpr vectors::FormTable<CountFunction> COUNT_FORMS = TYPOTRIP_FORM_TABLE(count_digraphs);

// Counts pairs inside the range alone; a caller that works in pieces must add the pair that joins
// two of them.
std::uint64_t count_digraphs(const std::uint8_t* bytes, std::size_t n) {
    return vectors::widest(COUNT_FORMS)(bytes, n);
}

// The length field's bytes, and the one before them: the pairs that reach
// into the field are no digraphs of the rendering.
constexpr std::uint32_t TAIL = packing::PACKED_LENGTH_BYTES + 1;

// Reads `length` bytes from `from` in pieces, each given to `take`.
template <class Take>
PackedVerdict read_range(int fd, std::uint64_t from, std::uint64_t length, Take take) {
    // A read may return less than was asked for, so the position moves by what came. `take` gets
    // at least 1 byte, which lets it use buffer[0] and buffer[n - 1]; for a length of 0 it is not
    // called.
    while (length != 0) {
        const auto want = static_cast<std::uint32_t>(length < STREAM_BUFFER_SIZE ? length : STREAM_BUFFER_SIZE);
        const long n = trip_read(fd, buffer, want, static_cast<std::int64_t>(from));
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // the file became shorter
            return PACKED_READ_FAILED;
        }
        take(static_cast<std::uint32_t>(n));
        from += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return PACKED_FILE;
}

} // namespace

PackedVerdict copy_packed_stream(int in, int copy, PackedFile& file) {
    std::uint64_t size = 0;
    std::uint64_t digraphs = 0;
    // These five bytes have four pairs: one that reaches into the length field and three inside
    // it. Their digraphs are subtracted at the end, when it is known which bytes came last. A
    // field of 2D 2D 00 00 (11565 entries), for example, would otherwise add a "--".
    std::uint8_t tail[TAIL]; // the last bytes read, oldest first
    std::uint32_t tail_count = 0;
    std::uint8_t last = 0; // begins no digraph
    for (;;) {
        const long n = trip_read(in, buffer, STREAM_BUFFER_SIZE, -1);
        if (n < 0)
            return PACKED_READ_FAILED;
        if (n == 0)
            break;
        const auto k = static_cast<std::uint32_t>(n);
        if (!trip_write_all(copy, buffer, k))
            return PACKED_WRITE_FAILED;
        // The first term is the pair across two reads: for "a-" followed by "-b", neither piece
        // holds a digraph, but '-' and '-' form one.
        digraphs += typo_pairs::is_digraph(last, buffer[0]) + count_digraphs(buffer, k);
        last = buffer[k - 1];
        size += k;
        // Only the last TAIL bytes of a piece can matter. A piece of 2 bytes pushes out the two
        // oldest; one of 5 or more replaces the whole tail.
        for (std::uint32_t i = k > TAIL ? k - TAIL : 0; i < k; ++i) {
            if (tail_count == TAIL) {
                for (std::uint32_t t = 1; t < TAIL; ++t)
                    tail[t - 1] = tail[t];
                --tail_count;
            }
            tail[tail_count++] = buffer[i];
        }
    }
    // Counted over the choice log too: its entries hold no digraph, nor do
    // they form one with the byte before (when they are all '0' or '1').
    file = {
        .fd = copy, .start = 0, .size = size, .counted = true, .digraphs = digraphs - count_digraphs(tail, tail_count)};
    return PACKED_FILE;
}

PackedVerdict check_packed_layout(const PackedFile& file, PackedLayout& layout, char* reason, std::size_t reason_size) {
    // Must come first: the subtraction below would wrap around for a smaller size.
    if (file.size < packing::PACKED_LENGTH_BYTES) {
        std::snprintf(reason, reason_size, "it is shorter than the 4-byte length field");
        return PACKED_NOT;
    }
    const std::uint64_t field_at = file.size - packing::PACKED_LENGTH_BYTES;
    std::uint8_t field[packing::PACKED_LENGTH_BYTES];
    if (trip_read(file.fd, field, packing::PACKED_LENGTH_BYTES, static_cast<std::int64_t>(file.start + field_at)) !=
        packing::PACKED_LENGTH_BYTES) {
        // A short read is no error to the system and may leave errno at 0; EIO then stands for it.
        errno = errno != 0 ? errno : EIO;
        return PACKED_READ_FAILED;
    }
    const std::uint64_t entries = packing::decode_length(field);
    // Of 10 bytes, 6 lie before the field: 4 entries leave a rendering of 2 bytes, while 7 cannot
    // fit. Equality passes here and means an empty rendering.
    if (entries > field_at) {
        std::snprintf(reason, reason_size, "its length field counts %" PRIu64 " choice %s in %" PRIu64 " %s", entries,
                      entries == 1 ? "entry" : "entries", field_at, field_at == 1 ? "byte" : "bytes");
        return PACKED_NOT;
    }
    layout = {field_at - entries, entries};
    return PACKED_FILE;
}

PackedVerdict check_packed_contents(const PackedFile& file, const PackedLayout& layout, char* reason,
                                    std::size_t reason_size) {
    const std::uint64_t entries = layout.entries;
    // '0' and '1' differ in bit 0 alone: eight entries at a time, each byte
    // with bit 0 set must be '1'.
    static_assert((typo_pairs::LOG_ZERO | 1) == typo_pairs::LOG_ONE);
    // Multiplying by this copies a byte value into all eight bytes of the word.
    constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101u;
    bool entries_only = true;
    PackedVerdict read = read_range(file.fd, file.start + layout.rendering, entries, [&](std::uint32_t n) {
        // '0' (0x30) and '1' (0x31) both become 0x31 and leave 0 after the xor; '2' (0x32) becomes
        // 0x33 and leaves 0x02. Every byte is treated alike, so the byte order of the machine does
        // not matter.
        std::uint64_t other = 0; // bits where some entry differs from '1' after setting bit 0
        std::uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t word;
            // A copy, since a word may begin at any address that memcpy can read, whatever its
            // alignment.
            std::memcpy(&word, buffer + i, sizeof word);
            other |= (word | EVERY_BYTE) ^ (EVERY_BYTE * typo_pairs::LOG_ONE);
        }
        for (; i < n; ++i)
            other |= (buffer[i] | 1u) ^ typo_pairs::LOG_ONE;
        entries_only &= other == 0;
    });
    if (read != PACKED_FILE)
        return read;
    if (!entries_only) {
        std::snprintf(reason, reason_size, "its choice log holds a byte other than 0 and 1");
        return PACKED_NOT;
    }

    // A count made during the copy spans the log as well. It equals the rendering's count because
    // the log has just been found to hold nothing but '0' and '1', so this must follow that check.
    std::uint64_t digraphs = file.digraphs;
    if (!file.counted) {
        std::uint8_t last = 0;
        read = read_range(file.fd, file.start, layout.rendering, [&](std::uint32_t n) {
            digraphs += typo_pairs::is_digraph(last, buffer[0]) + count_digraphs(buffer, n);
            last = buffer[n - 1];
        });
        if (read != PACKED_FILE)
            return read;
    }
    // A rendering "---" holds two digraphs, so it needs two entries: 3 + 2 + 4 = 9 bytes in all.
    if (digraphs != entries) {
        std::snprintf(reason, reason_size, "its choice log has %" PRIu64 " %s for %" PRIu64 " %s", entries,
                      entries == 1 ? "entry" : "entries", digraphs, digraphs == 1 ? "digraph" : "digraphs");
        return PACKED_NOT;
    }
    return PACKED_FILE;
}

// The contents are checked only after the layout passes, because `layout` is not filled in
// otherwise.
PackedVerdict check_packed_file(const PackedFile& file, PackedLayout& layout, char* reason, std::size_t reason_size) {
    const PackedVerdict verdict = check_packed_layout(file, layout, reason, reason_size);
    return verdict == PACKED_FILE ? check_packed_contents(file, layout, reason, reason_size) : verdict;
}
