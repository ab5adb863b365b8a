// The body of typo-restore that the program runs.
//
// It works on segments: the longest stretch of text whose backward-log
// entries are at hand in the current windows of both inputs. Only the '1'
// entries of the backward log need any work: each takes the next choice-log
// entry, and where that is '1' as well and a digraph begins there, the text
// before it goes to the output in one piece, then the three bytes of the
// character; the digraph's second byte is skipped and begins nothing. The
// text between such places is copied as it is.
//
// A digraph whose first byte ends a segment is decided by the first byte of
// the next segment: the byte is held back until then, and written as it is
// if the text ends instead.
//
// Each input is read exactly as far as the step-by-step body reads it: the
// text to its end; the backward log for the text's positions only, so an
// empty text reads no log at all; the choice log one entry per '1' among
// those. A window taken is given back where a segment ends before it, so no
// input is asked for more before its window is used up, and an input that
// has ended is not asked again.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "log_marks.h"
#include "typo_pairs.h"
#include "typo_restore.h"

namespace typo_restore {
namespace {

// The UTF-8 bytes of the six characters: a common lead, then the byte that
// tells them apart.
inline constexpr std::uint8_t CHARACTER_LEAD[] = {typo_pairs::PAIR_LEAD_BYTE, typo_pairs::PAIR_SECOND_BYTE};
inline constexpr int CHARACTER_LENGTH = 3;
static_assert(std::size(CHARACTER_LEAD) + 1 == CHARACTER_LENGTH);

struct Digraph {
    std::uint8_t first;
    std::uint8_t second;
    std::uint8_t character_last; // last UTF-8 byte of the character it stands for
};

inline constexpr std::array<Digraph, typo_pairs::PAIR_COUNT> DIGRAPHS = [] {
    std::array<Digraph, typo_pairs::PAIR_COUNT> digraphs{};
    for (int k = 0; k < typo_pairs::PAIR_COUNT; ++k) {
        const typo_pairs::TypoPair& pair = typo_pairs::PAIR_TABLE[k];
        digraphs[k] = {pair.digraph[0], pair.digraph[1], typo_pairs::character_last_byte(pair)};
    }
    return digraphs;
}();

// Indexed by a text byte: the digraph that begins with it. No two digraphs
// share a first byte, so one byte begins at most one.
struct DigraphStarts {
    std::uint8_t second[256];         // 0 where the byte begins no digraph
    std::uint8_t character_last[256];
};

constexpr DigraphStarts make_digraph_starts() {
    DigraphStarts starts{};
    for (const Digraph& d : DIGRAPHS) {
        starts.second[d.first] = d.second;
        starts.character_last[d.first] = d.character_last;
    }
    return starts;
}

inline constexpr DigraphStarts STARTS = make_digraph_starts();

constexpr bool one_digraph_per_first_byte() {
    int starting = 0;
    for (int b = 0; b < 256; ++b)
        starting += STARTS.second[b] != 0;
    return starting == static_cast<int>(std::size(DIGRAPHS));
}
static_assert(one_digraph_per_first_byte(), "two digraphs begin with the same byte, or one ends in 0");

inline constexpr int NO_BYTE = -1;

// The current window of an input, refilled when it is used up, with the end
// rule of stream_get_byte: an input that has ended (or a stopped context)
// gives an empty window and is not asked again.
StreamWindow next_window(Channel* channel) {
    if (channel->cur >= channel->limit && (channel->eof != 0 || stream_owner(channel)->stop != 0))
        return {channel->cur, 0};
    return stream_take_window(channel);
}

void put_run(Channel* out, const std::uint8_t* bytes, std::uint32_t n) {
    const StreamSpace space = stream_output_space(out);
    if (n < space.count) {
        std::memcpy(space.bytes, bytes, n);
        stream_commit_output(out, n); // leaves free space: never flushes
    } else {
        stream_put_bytes(out, bytes, n);
    }
}

void put_character(Channel* out, std::uint8_t first) {
    const std::uint8_t character[CHARACTER_LENGTH] = {CHARACTER_LEAD[0], CHARACTER_LEAD[1],
                                                      STARTS.character_last[first]};
    const StreamSpace space = stream_output_space(out);
    if (CHARACTER_LENGTH < space.count) {
        for (int i = 0; i < CHARACTER_LENGTH; ++i)
            space.bytes[i] = character[i];
        stream_commit_output(out, CHARACTER_LENGTH); // leaves free space: never flushes
    } else {
        stream_put_bytes(out, character, CHARACTER_LENGTH);
    }
}

// The marks of the backward-log entries log[at..n), at most MARK_SPAN of
// them, without reading past log[n - 1].
template <class Marks>
std::uint64_t span_marks(const std::uint8_t* log, std::uint32_t at, std::uint32_t n) {
    const std::uint32_t count = n - at;
    if (count >= MARK_SPAN)
        return Marks::marks(log + at);
    if (n >= MARK_SPAN) // the last full span of the segment, less what was scanned already
        return Marks::marks(log + n - MARK_SPAN) >> (MARK_SPAN - count);
    return marks_bytewise(log + at, count);
}

struct RestoreState {
    Channel* choice;
    Channel* out;
    int held; // a text byte whose digraph the next text byte decides, or NO_BYTE
};

// Restores text[0..n), whose backward-log entries are log[0..n); log is null
// where the backward log has ended, so no digraph beginning there is chosen.
template <class Marks>
void restore_segment(RestoreState& state, const std::uint8_t* text, const std::uint8_t* log, std::uint32_t n) {
    std::uint32_t copied = 0;    // text[0..copied) is dealt with
    std::uint32_t free_from = 0; // positions before it are a replaced digraph's second byte

    if (state.held != NO_BYTE) {
        const auto first = static_cast<std::uint8_t>(state.held);
        state.held = NO_BYTE;
        if (STARTS.second[first] == text[0]) {
            put_character(state.out, first);
            copied = free_from = 1;
        } else {
            stream_put_byte(state.out, first);
        }
    }

    if (log != nullptr) {
        for (std::uint32_t at = 0; at < n; at += MARK_SPAN) {
            for (std::uint64_t marks = span_marks<Marks>(log, at, n); marks != 0; marks &= marks - 1) {
                const std::uint32_t j = at + static_cast<std::uint32_t>(std::countr_zero(marks));
                // Every '1' takes its choice entry, whether or not it can matter.
                if (stream_get_byte(state.choice) != LOG_CHOSEN || j < free_from)
                    continue;
                const std::uint8_t second = STARTS.second[text[j]];
                if (second == 0)
                    continue;
                if (j + 1 == n) { // the second byte is not at hand yet
                    put_run(state.out, text + copied, j - copied);
                    copied = n;
                    state.held = text[j];
                    continue;
                }
                if (text[j + 1] != second)
                    continue;
                put_run(state.out, text + copied, j - copied);
                put_character(state.out, text[j]);
                copied = free_from = j + 2;
            }
        }
    }
    put_run(state.out, text + copied, n - copied);
}

template <class Marks>
void restore_body(StreamContext* context) {
    Channel* text = stream_channel(context, CHANNEL_IN1);
    Channel* backward = stream_channel(context, CHANNEL_IN2);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    RestoreState state{stream_channel(context, CHANNEL_IN3), out, NO_BYTE};

    for (;;) {
        const StreamWindow t = next_window(text);
        if (t.count == 0)
            break; // neither log is read once the text has ended
        const StreamWindow b = next_window(backward);
        if (b.count == 0) {
            restore_segment<Marks>(state, t.bytes, nullptr, t.count);
            continue;
        }
        const std::uint32_t n = std::min(t.count, b.count);
        stream_give_back(text, t.count - n);
        stream_give_back(backward, b.count - n);
        restore_segment<Marks>(state, t.bytes, b.bytes, n);
    }

    if (state.held != NO_BYTE)
        stream_put_byte(out, state.held);
    stream_yield(context, YIELD_DONE);
}

} // namespace

void portable_body(StreamContext* context) { restore_body<PortableMarks>(context); }

void filter_body(StreamContext* context) {
#if defined(__SSE2__)
    restore_body<Sse2Marks>(context);
#else
    restore_body<PortableMarks>(context);
#endif
}

} // namespace typo_restore
