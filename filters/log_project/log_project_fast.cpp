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
#include <cstring>

#include "filter_driver.h"
#include "log_project.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace log_project {

namespace {

constexpr std::uint8_t ENTRY_ZERO = '0';
constexpr std::uint8_t ENTRY_ONE = '1';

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
        if (backward[i] == ENTRY_ONE)
            stream_put_byte(out, first[i]);
        else if (backward[i] == ENTRY_ZERO && first[i] == ENTRY_ONE)
            return {i + 1, true};
    }
    return {n, false};
}

// Eight positions at a time: a block is stepped over when its backward
// entries hold no '1' and it cannot hold a mismatch.
constexpr std::size_t WORD_LANES = 8;
constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101ull;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

constexpr bool has_byte(std::uint64_t word, std::uint8_t b) {
    const std::uint64_t x = word ^ (EVERY_BYTE * b);
    return ((x - EVERY_BYTE) & ~x & HIGH_BITS) != 0;
}
static_assert(has_byte(0x3030303130303030ull, ENTRY_ONE) && !has_byte(0x3030303030303030ull, ENTRY_ONE));

Stretch project_portable(const std::uint8_t* first, const std::uint8_t* backward, std::size_t n, Channel* out) {
    std::size_t i = 0;
    for (; i + WORD_LANES <= n; i += WORD_LANES) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, first + i, sizeof a);
        std::memcpy(&b, backward + i, sizeof b);
        if (!has_byte(b, ENTRY_ONE) && !(has_byte(b, ENTRY_ZERO) && has_byte(a, ENTRY_ONE)))
            continue;
        const Stretch block = project_positions(first, backward, i, i + WORD_LANES, out);
        if (block.mismatch)
            return block;
    }
    return project_positions(first, backward, i, n, out);
}

#if defined(__SSE2__)
// Positions go in blocks of 64, one bit per position in a mask of the
// selected ones ('1' in the backward log). Most blocks select none, one or
// two, at places no branch can predict, so the loop has no branch that
// depends on them: two bytes are written for every block, counted only when
// selected, and only the rare blocks with more selected positions loop.
constexpr std::size_t BLOCK = 64;
constexpr std::size_t SSE2_LANES = 16;
constexpr int UNCOUNTED_WRITES = 2;
constexpr std::uint64_t LAST_POSITION_BIT = std::uint64_t{1} << (BLOCK - 1);

struct BlockMasks {
    std::uint64_t selected;
    bool suspicious; // a '1' in the first log where the backward log has no '1'
};

BlockMasks block_masks(const std::uint8_t* first, const std::uint8_t* backward) {
    const __m128i one = _mm_set1_epi8(static_cast<char>(ENTRY_ONE));
    std::uint64_t selected = 0;
    __m128i suspicious = _mm_setzero_si128();
    for (std::size_t k = 0; k < BLOCK; k += SSE2_LANES) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(backward + k));
        const __m128i chosen = _mm_cmpeq_epi8(b, one);
        suspicious = _mm_or_si128(suspicious, _mm_andnot_si128(chosen, _mm_cmpeq_epi8(a, one)));
        selected |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(chosen))) << k;
    }
    return {selected, _mm_movemask_epi8(suspicious) != 0};
}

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

Stretch project_sse2(const std::uint8_t* first, const std::uint8_t* backward, std::size_t n, Channel* out) {
    StreamSpace space = stream_output_space(out);
    std::uint8_t* to = space.bytes;
    std::size_t i = 0;
    for (; i + BLOCK <= n; i += BLOCK) {
        const BlockMasks masks = block_masks(first + i, backward + i);
        if (masks.suspicious || static_cast<std::size_t>(space.bytes + space.count - to) < BLOCK) [[unlikely]] {
            // A possible mismatch, or an output window close to full: one
            // position at a time, which hands a full window over at once.
            stream_commit_output(out, static_cast<std::uint32_t>(to - space.bytes));
            const Stretch block = project_positions(first, backward, i, i + BLOCK, out);
            if (block.mismatch)
                return block;
            space = stream_output_space(out);
            to = space.bytes;
            continue;
        }
        to = write_selected(first + i, masks.selected, to);
    }
    stream_commit_output(out, static_cast<std::uint32_t>(to - space.bytes));
    return project_positions(first, backward, i, n, out);
}
#endif

using ProjectFunction = Stretch (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, Channel*);

// What is left of an input's window, refilled first when it is used up,
// exactly as stream_get_byte refills it; a count of 0 is the end.
StreamWindow rest_of_window(Channel* channel) {
    if (stream_get_byte(channel) == STREAM_END)
        return {nullptr, 0};
    stream_give_back(channel, 1);
    return stream_take_window(channel);
}

template <ProjectFunction project>
void run(StreamContext* context) {
    Channel* first = stream_channel(context, CHANNEL_IN1);
    Channel* backward = stream_channel(context, CHANNEL_IN2);
    Channel* out = stream_channel(context, CHANNEL_OUT);

    for (;;) {
        const StreamWindow a = rest_of_window(first);
        if (a.count == 0) {
            stream_get_byte(backward); // the reference body reads it too, whatever it is
            break;
        }
        const StreamWindow b = rest_of_window(backward);
        if (b.count == 0)
            break;

        const std::uint32_t shared = a.count < b.count ? a.count : b.count;
        const Stretch stretch = project(a.bytes, b.bytes, shared, out);
        const auto used = static_cast<std::uint32_t>(stretch.used);
        stream_give_back(first, a.count - used);
        stream_give_back(backward, b.count - used);
        if (stretch.mismatch) {
            report_error(MISSING_MATCH_MESSAGE);
            filter_body_status = FILTER_STATUS_MISMATCH;
            break;
        }
    }
    stream_yield(context, YIELD_DONE);
}

} // namespace

#if defined(__SSE2__)
void filter_body(StreamContext* context) { run<project_sse2>(context); }
#else
void filter_body(StreamContext* context) { run<project_portable>(context); }
#endif

void portable_body(StreamContext* context) { run<project_portable>(context); }

} // namespace log_project
