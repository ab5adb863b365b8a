// The choice log, a shared stretch of the two windows at a time.
//
// Each round takes what is left of both input windows (refilling a used-up
// one first, in the order in which the reference body's step would read
// them) and projects the positions the two have in common in one go: most
// positions of a backward log are '0' and select nothing, so whole blocks
// without a '1' in the backward log and without a mismatch are stepped over.
// The bytes not reached are given back and wait for the next round.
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
constexpr std::size_t SSE2_LANES = 16;

Stretch project_sse2(const std::uint8_t* first, const std::uint8_t* backward, std::size_t n, Channel* out) {
    const __m128i zero = _mm_set1_epi8(static_cast<char>(ENTRY_ZERO));
    const __m128i one = _mm_set1_epi8(static_cast<char>(ENTRY_ONE));
    std::size_t i = 0;
    for (; i + SSE2_LANES <= n; i += SSE2_LANES) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(backward + i));
        const __m128i selected = _mm_cmpeq_epi8(b, one);
        const __m128i mismatched = _mm_and_si128(_mm_cmpeq_epi8(b, zero), _mm_cmpeq_epi8(a, one));
        if (_mm_movemask_epi8(_mm_or_si128(selected, mismatched)) == 0)
            continue;
        if (_mm_movemask_epi8(mismatched) != 0)
            return project_positions(first, backward, i, i + SSE2_LANES, out); // ends in the mismatch
        auto lanes = static_cast<unsigned>(_mm_movemask_epi8(selected));
        const StreamSpace space = stream_output_space(out);
        if (space.count < SSE2_LANES) {
            project_positions(first, backward, i, i + SSE2_LANES, out); // the window fills on the way
            continue;
        }
        std::uint8_t* to = space.bytes;
        while (lanes != 0) {
            *to++ = first[i + static_cast<unsigned>(__builtin_ctz(lanes))];
            lanes &= lanes - 1;
        }
        stream_commit_output(out, static_cast<std::uint32_t>(to - space.bytes));
    }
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
