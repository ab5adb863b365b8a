// The choice log, a shared stretch of the two windows at a time.
//
// Each round takes what is left of both input windows (refilling a used-up
// one first, in the order in which the reference body's step would read
// them) and projects the positions the two have in common in one go. Most
// positions of a backward log are '0' and select nothing, so positions are
// judged many at a time and only the few selected entries are written; a
// block that may hold a mismatch, or that meets a nearly full output window,
// is taken one position at a time like the reference body takes it. The
// bytes not reached are given back and wait for the next round.
//
// The body is the kernel log_project_kernel.h, compiled once per vector form;
// the program runs the widest form the processor has.
#include <cstdint>

#include "log_project/log_project.h"
#include "pairs/typo_pairs.h"
#include "vectors/vectors.h"

namespace log_project {

namespace {

using typo_pairs::LOG_ONE;
using typo_pairs::LOG_ZERO;

// What a stretch came to: the positions used, and whether the last of them
// is a mismatch ('1' in the first log against '0' in the backward log).
struct Stretch {
    std::size_t used;
    bool mismatch;
};

// Positions from..n one at a time: the step of the reference body.
Stretch project_positions(const std::uint8_t* first, const std::uint8_t* backward, std::size_t from, std::size_t n,
                          Channel* out) {
    for (std::size_t i = from; i < n; ++i) {
        if (backward[i] == LOG_ONE)
            stream_put_byte(out, first[i]);
        else if (backward[i] == LOG_ZERO && first[i] == LOG_ONE)
            return {i + 1, true};
    }
    return {n, false};
}

// Positions go in blocks of 64, one bit per position in a mask of the
// selected ones ('1' in the backward log). Most blocks select none, one or
// two, at places no branch can predict, so the loop has no branch that
// depends on them: two bytes are written for every block, counted only when
// selected, and only the rare blocks with more selected positions loop.
constexpr std::size_t BLOCK = vectors::BLOCK_BYTES;
constexpr int UNCOUNTED_WRITES = 2;
constexpr std::uint64_t LAST_POSITION_BIT = std::uint64_t{1} << (BLOCK - 1);

// Writes first[j] for every bit j of `selected`, in order, from `to` on,
// which has room for BLOCK bytes; returns the end of what was written.
std::uint8_t* write_selected(const std::uint8_t* first, std::uint64_t selected, std::uint8_t* to) {
    for (int step = 0; step < UNCOUNTED_WRITES; ++step) {
        // With no bit left this writes the block's last byte and does not count it.
        *to = first[__builtin_ctzll(selected | LAST_POSITION_BIT)];
        to += selected != 0;
        selected &= selected - 1;
    }
    while (selected != 0) {
        *to++ = first[__builtin_ctzll(selected)];
        selected &= selected - 1;
    }
    return to;
}

} // namespace

#define TYPOTRIP_VECTOR_KERNEL "log_project/log_project_kernel.h"
#include "vectors/each_form.h"

constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(project_body);

TYPOTRIP_DEFINE_BODIES(FAST_BODIES)

} // namespace log_project
