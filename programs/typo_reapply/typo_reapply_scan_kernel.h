// The run scan of typo-reapply's fast matching over the vector form V (see
// typo_reapply_fast.cpp), compiled once per form by each_form.h. Its entry:
// scan_runs.

#include "pairs/digraph_mask_kernel.h"

// Appends the runs that end before position `to` of text[0..size) to `runs`,
// their keys to `keys`, looking at the occurrences at positions from..to:
// one digraph mask per 64 positions, and only the occurrences it marks. A run
// still open at `to` stays in `scan` for the next call; to == size closes it.
void scan_runs(const std::uint8_t* text, std::uint64_t size, std::uint64_t from, std::uint64_t to, RunScan& scan,
               MappedArray<RunSpan>& runs, MappedArray<std::uint32_t>& keys) {
    const std::uint64_t judged = std::min(to, size == 0 ? 0 : size - 1); // positions with a successor
    for (std::uint64_t at = from; at < judged; at += BLOCK_BYTES) {
        const std::uint64_t span = judged - at;
        std::uint64_t mask = span >= BLOCK_BYTES
                                 ? digraph_mask64(text + at)
                                 : typo_pairs::digraph_mask_bytewise(text + at, static_cast<int>(span));
        for (; mask != 0; mask &= mask - 1) {
            const std::uint64_t p = at + static_cast<std::uint64_t>(std::countr_zero(mask));
            if (scan.open && p == scan.last + 1) {
                scan.last = p;
                continue;
            }
            if (scan.open)
                add_run(text, size, scan.start, scan.last + 2 - scan.start, runs, keys);
            scan.start = scan.last = p;
            scan.open = true;
        }
    }
    if (to >= size && scan.open) {
        add_run(text, size, scan.start, scan.last + 2 - scan.start, runs, keys);
        scan.open = false;
    }
}
