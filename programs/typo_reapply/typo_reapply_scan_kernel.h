// The run scan of typo-reapply's fast matching over the vector form V (see
// typo_reapply_fast.cpp), compiled once per form by each_form.h. Its entry:
// scan_runs.

#include "pairs/digraph_mask_kernel.h"

// Appends the runs of text[0..size) to `runs` and their keys to `keys`: one
// digraph mask per 64 positions, and only the occurrences it marks looked at.
void scan_runs(const std::uint8_t* text, std::uint64_t size, MappedArray<RunSpan>& runs,
               MappedArray<std::uint32_t>& keys) {
    if (size < 2)
        return;
    const std::uint64_t judged = size - 1; // positions with a successor
    std::uint64_t start = 0;
    std::uint64_t last = 0; // the run's last occurrence so far
    bool open = false;
    for (std::uint64_t at = 0; at < judged; at += BLOCK_BYTES) {
        const std::uint64_t span = judged - at;
        std::uint64_t mask = span >= BLOCK_BYTES
                                 ? digraph_mask64(text + at)
                                 : typo_pairs::digraph_mask_bytewise(text + at, static_cast<int>(span));
        for (; mask != 0; mask &= mask - 1) {
            const std::uint64_t p = at + static_cast<std::uint64_t>(std::countr_zero(mask));
            if (open && p == last + 1) {
                last = p;
                continue;
            }
            if (open)
                add_run(text, start, last + 2 - start, runs, keys);
            start = last = p;
            open = true;
        }
    }
    if (open)
        add_run(text, start, last + 2 - start, runs, keys);
}
