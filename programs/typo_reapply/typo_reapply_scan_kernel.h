// The run scan of typo-reapply's fast matching over the vector form V (see
// typo_reapply_fast.cpp), compiled once per form by each_form.h. Its entries:
// scan_runs, and window_spaces for the wide windows of the contexts.

#include "pairs/digraph_mask_kernel.h"

// Bit i set where p[i] is white space, for p[0..64): where the form has a
// byte shuffle, by one look-up of the low four bits (SPACE_BY_LOW_BITS); else
// by a comparison with every white-space byte. (F is V: a template, so that
// the forms without lookup16 need not name it.)
template <class F = V>
TYPOTRIP_VECTOR_OP Mask space_mask64(const std::uint8_t* p) {
    if constexpr (!V::VECTOR_REGISTERS) {
        Mask m = 0;
        for (std::size_t i = 0; i < BLOCK_BYTES; ++i)
            m |= Mask{SPACE[p[i]]} << i;
        return m;
    } else if constexpr (F::BYTE_SHUFFLE) {
        const V::Block b = V::load(p);
        return V::mask(V::eq(b, F::lookup16(SPACE_BY_LOW_BITS.data(), V::bit_and(b, V::splat(0x0F)))));
    } else {
        const V::Block b = V::load(p);
        V::Block lanes = V::eq(b, V::splat(' '));
        for (std::uint8_t control = 0x09; control <= 0x0D; ++control)
            lanes = V::bit_or(lanes, V::eq(b, V::splat(control)));
        return V::mask(lanes);
    }
}

// Bit i set where p[i] is white space, for p[0..32), from the mask of the
// 64 bytes at p, which must all be readable.
inline std::uint32_t window_spaces(const std::uint8_t* p) { return static_cast<std::uint32_t>(space_mask64(p)); }

// LEFT_PLAIN and RIGHT_PLAIN for a run of `length` bytes (at most
// BLOCK_BYTES - 2 * CONTEXT_BYTES) that begins CONTEXT_BYTES into the block at
// `window`: both windows from one mask of its white space.
inline std::uint32_t plain_bits(const std::uint8_t* window, std::uint64_t length) {
    constexpr auto K = static_cast<std::uint64_t>(CONTEXT_BYTES);
    constexpr Mask WINDOW_PAIRS = (Mask{1} << (CONTEXT_BYTES - 1)) - 1; // neighbours within a window
    const Mask spaces = space_mask64(window);
    const Mask pairs = spaces & spaces >> 1;
    std::uint32_t plain = 0;
    if ((pairs & WINDOW_PAIRS) == 0)
        plain |= LEFT_PLAIN;
    if ((pairs >> (K + length) & WINDOW_PAIRS) == 0)
        plain |= RIGHT_PLAIN;
    return plain;
}

// The blocks that close_run may take a run's windows from: those that begin
// at most `most` bytes after `piece`'s first, if `any` (the piece holds a
// block, which the text, where the piece ends at the latest, holds too).
struct Windows {
    bool any;
    std::uint64_t most;
};

inline Windows windows_of(const Piece& piece, std::uint64_t size) {
    const bool any = piece.bytes != nullptr && piece.count >= BLOCK_BYTES && piece.base + piece.count <= size;
    return {any, any ? piece.count - BLOCK_BYTES : 0};
}

// Closes the run `scan` holds: its key and plain bits from the block around
// it where the piece holds that, else read byte by byte. `piece` and
// `windows` are the caller's copies, which the tables' stores cannot change.
inline void close_run(const Piece& piece, const Windows& windows, const Side& side, const RunScan& scan) {
    constexpr auto K = static_cast<std::uint64_t>(CONTEXT_BYTES);
    const std::uint64_t start = scan.start, length = scan.last + 2 - scan.start;
    // Unsigned: a block that would begin before the piece wraps past `most`.
    const std::uint64_t window = start - K;
    std::uint32_t plain = 0, key = 0;
    if (windows.any && length <= BLOCK_BYTES - 2 * K && window - piece.base <= windows.most) [[likely]] {
        const std::uint8_t* bytes = piece.at(window);
        plain = plain_bits(bytes, length);
        key = run_key(bytes + K, length);
    } else {
        plain = plain_bits_of(side, start, length);
        key = piece.holds(start, start + length) ? run_key(piece.at(start), length) : run_key_of(side, start, length);
    }
    side.runs->push({start, length});
    side.keys->push(key | plain);
}

// A chunk of the scan: SCAN_CHUNK_BLOCKS blocks' digraph masks, then the
// runs that begin in them. A block has at most 32 run starts (each follows a
// position that begins no occurrence); SCAN_STARTS_NOTED are noted without a
// loop, and slots past the last take what comes.
inline constexpr std::uint32_t SCAN_CHUNK_BLOCKS = 32;
inline constexpr int SCAN_STARTS_NOTED = 3;
struct ScanChunk {
    Mask masks[SCAN_CHUNK_BLOCKS + 1]; // and one of none after the last
    std::uint16_t starts[SCAN_CHUNK_BLOCKS * BLOCK_BYTES / 2 + SCAN_STARTS_NOTED];
};
ScanChunk scan_chunk;

// The occurrences at and after bit `bit` of chunk.masks[block] that follow
// one another without a gap: how many.
inline std::uint64_t occurrences_in_a_row(const ScanChunk& chunk, std::uint32_t block, int bit) {
    std::uint64_t count = 0;
    for (Mask left = ~(chunk.masks[block] >> bit);; left = ~chunk.masks[++block]) {
        const auto ones = static_cast<std::uint64_t>(std::countr_zero(left));
        count += ones;
        if (ones < BLOCK_BYTES - static_cast<std::uint64_t>(bit)) // the block's last bit is not among them
            return count;
        bit = 0;
    }
}

// Appends the runs of side's text that end before position `to` to its
// tables, looking at the occurrences at positions from..to, which `piece`
// holds with the bytes around them: one digraph mask per 64 positions. A
// chunk of blocks at a time, without a branch on what a block holds (a
// branch on whether it holds an occurrence is one that prose decides at
// random): the masks, the positions where runs begin (an occurrence with
// none just before it), then each run's length by the occurrences in a row
// from its start. A run that may go on past `to` stays in `scan` for the
// next call; one that ends before it is closed here, from this piece; to ==
// the text's size closes any.
void scan_runs(const Piece& piece, const Side& side, std::uint64_t from, std::uint64_t to, RunScan& scan) {
    const Piece held = piece; // in registers across the tables' stores, as are the run and the size
    RunScan open = scan;
    const std::uint64_t size = side.size;
    const Windows windows = windows_of(held, size);
    const std::uint64_t judged = std::min(to, size == 0 ? 0 : size - 1); // positions with a successor
    ScanChunk& chunk = scan_chunk;
    for (std::uint64_t at = from; at < judged;) {
        const std::uint64_t left = judged - at;
        const auto blocks = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(SCAN_CHUNK_BLOCKS, (left + BLOCK_BYTES - 1) / BLOCK_BYTES));
        const std::uint64_t end = std::min(at + std::uint64_t{blocks} * BLOCK_BYTES, judged); // scanned up to
        std::uint32_t starts = 0;
        Mask before = 0; // bit 0: an occurrence just before the block
        if (open.open && open.last + 1 == at)
            before = 1;
        for (std::uint32_t block = 0; block < blocks; ++block) {
            const std::uint64_t span = judged - (at + std::uint64_t{block} * BLOCK_BYTES);
            const std::uint8_t* bytes = held.at(at + std::uint64_t{block} * BLOCK_BYTES);
            const Mask mask = span >= BLOCK_BYTES ? digraph_mask64(bytes)
                                                  : typo_pairs::digraph_mask_bytewise(bytes, static_cast<int>(span));
            chunk.masks[block] = mask;
            const Mask first = mask & ~(mask << 1 | before);
            before = mask >> (BLOCK_BYTES - 1);
            vectors::note_bits<SCAN_STARTS_NOTED>(chunk.starts + starts, first,
                                                  static_cast<std::uint16_t>(block * BLOCK_BYTES));
            starts += static_cast<std::uint32_t>(std::popcount(first));
        }
        chunk.masks[blocks] = 0;
        if (open.open) { // it goes on by the occurrences in a row from the chunk's first position
            if (open.last + 1 == at)
                open.last += occurrences_in_a_row(chunk, 0, 0);
            if (open.last + 1 < end) {
                close_run(held, windows, side, open);
                open.open = false;
            }
        }
        for (std::uint32_t i = 0; i < starts; ++i) {
            const std::uint32_t offset = chunk.starts[i];
            open.start = at + offset;
            open.last = open.start +
                        occurrences_in_a_row(chunk, offset / BLOCK_BYTES, static_cast<int>(offset % BLOCK_BYTES)) - 1;
            open.open = true;
            if (open.last + 1 < end) {
                close_run(held, windows, side, open);
                open.open = false;
            }
        }
        at = end;
    }
    if (open.open && (to >= size || open.last + 1 < judged)) { // no occurrence at last + 1: it ended
        close_run(held, windows, side, open);
        open.open = false;
    }
    scan = open;
}
