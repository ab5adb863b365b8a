// The ASCII rendering as one pass over whole windows, shared by the bodies
// that write the rendering and its origin log. The pass finds the lead bytes
// with a bulk scan and tells a writer what the rendering is made of:
//
//   writer.plain(bytes, n)  n bytes taken over unchanged (n may be 0)
//   writer.digraph(pair)    one of the six characters, replaced by pair.digraph
//
// Where the machine has vectors, long stretches skip the calls: the writer
// also says what it writes for a block of plain bytes and for a digraph
// (PLAIN_IS_COPY, plain_byte, digraph_bytes), and the pass stores that straight
// into the output window while it scans (see render_blocks).
//
// A writer that must see every byte of the rendering, also those the block
// loop stores itself, observes the blocks (see BlockObserver): it is told of
// each run of plain bytes stored, with the digraph mask of the block, and of
// each digraph stored.
//
// A lead byte, or E2 80, at the end of a window may begin a character that the
// next window completes, so the pass holds it back and settles it with the
// next window's first bytes; held bytes that begin no character reach the
// writer as plain bytes from LEAD_PREFIX.
#ifndef TYPOTRIP_RENDERING_PASS_H
#define TYPOTRIP_RENDERING_PASS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "digraph_mask.h"
#include "lead_byte_scan.h"
#include "stream.h"
#include "typo_pairs.h"

namespace typo_pairs {

// The bytes that can be held: the first one or two bytes of every character.
inline constexpr std::uint8_t LEAD_PREFIX[PAIR_CHARACTER_LENGTH - 1] = {PAIR_LEAD_BYTE, PAIR_SECOND_BYTE};

// A writer that observes the blocks: stored_plain(bytes, n, digraphs) for
// n plain bytes stored from `bytes` (digraphs: bit i set where bytes[i] and
// bytes[i + 1] form a digraph, for i < 64; bits from n - 1 on say nothing
// about the run), stored_digraph(pair) for a character stored as its digraph.
template <class Writer>
concept BlockObserver = requires(Writer& writer, const std::uint8_t* bytes, const TypoPair& pair) {
    writer.stored_plain(bytes, 0, std::uint64_t{0});
    writer.stored_digraph(pair);
};

#if defined(__SSE2__)
// Bytes scanned and stored per step of render_blocks: four SSE2 vectors, or
// two AVX2 ones.
inline constexpr std::ptrdiff_t RENDER_BLOCK = 64;

// One step of render_blocks past a block that holds a lead byte at `k`: the
// block's bytes before it are plain and already stored; the lead byte either
// begins a character, which becomes its digraph, or is a plain byte itself.
template <class Writer>
inline void render_lead(Writer& writer, const std::uint8_t*& in, std::uint8_t*& o, int k, std::uint64_t digraphs) {
    if constexpr (BlockObserver<Writer>)
        writer.stored_plain(in, k, digraphs);
    in += k;
    o += k;
    const TypoPair* pair = in[1] == PAIR_SECOND_BYTE ? pair_ending_with(in[2]) : nullptr;
    if (pair != nullptr) {
        Writer::digraph_bytes(*pair, o);
        if constexpr (BlockObserver<Writer>)
            writer.stored_digraph(*pair);
        o += PAIR_DIGRAPH_LENGTH;
        in += PAIR_CHARACTER_LENGTH;
    } else {
        if constexpr (BlockObserver<Writer>)
            writer.stored_plain(in, 1, 0);
        *o++ = Writer::plain_byte(*in++);
    }
}

// True while render_blocks may take another step: a whole block and a
// character after it are left in the window, and a block and a digraph fit
// in the output window.
inline bool render_block_fits(const std::uint8_t* in, const std::uint8_t* end, const std::uint8_t* o,
                              const std::uint8_t* o_end) {
    return end - in >= RENDER_BLOCK + PAIR_CHARACTER_LENGTH && o_end - o >= RENDER_BLOCK + PAIR_DIGRAPH_LENGTH;
}

// Each block is stored into the output as plain bytes (the bytes themselves
// where Writer::PLAIN_IS_COPY, else plain_byte's one value for every byte)
// before it is known to be plain; a lead byte in it then moves
// the output on only to that byte, so what follows is stored again by the
// next step.
template <class Writer>
std::uint8_t* render_blocks_sse2(Writer& writer, const std::uint8_t*& in, const std::uint8_t* end, std::uint8_t* o,
                                 std::uint8_t* o_end) {
    constexpr std::ptrdiff_t VECTOR = 16;
    const __m128i lead = _mm_set1_epi8(static_cast<char>(PAIR_LEAD_BYTE));
    auto mask = [lead](__m128i v) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lead))));
    };
    auto store = [](std::uint8_t* at, __m128i v) {
        const __m128i plain = Writer::PLAIN_IS_COPY ? v : _mm_set1_epi8(static_cast<char>(Writer::plain_byte(0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), plain);
    };
    while (render_block_fits(in, end, o, o_end)) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + VECTOR));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * VECTOR));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * VECTOR));
        store(o, a);
        store(o + VECTOR, b);
        store(o + 2 * VECTOR, c);
        store(o + 3 * VECTOR, d);
        const std::uint64_t leads = mask(a) | mask(b) << VECTOR | mask(c) << 2 * VECTOR | mask(d) << 3 * VECTOR;
        std::uint64_t digraphs = 0;
        if constexpr (BlockObserver<Writer>)
            digraphs = digraph_mask64_sse2(in);
        if (leads == 0) {
            if constexpr (BlockObserver<Writer>)
                writer.stored_plain(in, RENDER_BLOCK, digraphs);
            in += RENDER_BLOCK;
            o += RENDER_BLOCK;
            continue;
        }
        render_lead<Writer>(writer, in, o, std::countr_zero(leads), digraphs);
    }
    return o;
}

// The same with two AVX2 vectors a block, for processors that have them.
template <class Writer>
__attribute__((target("avx2"))) std::uint8_t* render_blocks_avx2(Writer& writer, const std::uint8_t*& in,
                                                                  const std::uint8_t* end, std::uint8_t* o,
                                                                  std::uint8_t* o_end) {
    constexpr std::ptrdiff_t VECTOR = 32;
    const __m256i lead = _mm256_set1_epi8(static_cast<char>(PAIR_LEAD_BYTE));
    while (render_block_fits(in, end, o, o_end)) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + VECTOR));
        if constexpr (Writer::PLAIN_IS_COPY) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + VECTOR), b);
        } else {
            const __m256i fill = _mm256_set1_epi8(static_cast<char>(Writer::plain_byte(0)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), fill);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + VECTOR), fill);
        }
        // No lambda here: it would not inherit this function's target.
        const auto leads_a = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lead)));
        const auto leads_b = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lead)));
        const std::uint64_t leads = leads_a | std::uint64_t{leads_b} << VECTOR;
        std::uint64_t digraphs = 0;
        if constexpr (BlockObserver<Writer>)
            digraphs = digraph_mask64_avx2(in);
        if (leads == 0) {
            if constexpr (BlockObserver<Writer>)
                writer.stored_plain(in, RENDER_BLOCK, digraphs);
            in += RENDER_BLOCK;
            o += RENDER_BLOCK;
            continue;
        }
        render_lead<Writer>(writer, in, o, std::countr_zero(leads), digraphs);
    }
    return o;
}

// Renders from `in` straight into the output window for as long as blocks
// fit (see render_block_fits); returns where it stopped.
template <class Writer>
const std::uint8_t* render_blocks(const std::uint8_t* in, const std::uint8_t* end, Writer& writer, bool avx2) {
    Channel* out = writer.output();
    const StreamSpace space = stream_output_space(out);
    std::uint8_t* const o_end = space.bytes + space.count;
    std::uint8_t* const o = avx2 ? render_blocks_avx2<Writer>(writer, in, end, space.bytes, o_end)
                                 : render_blocks_sse2<Writer>(writer, in, end, space.bytes, o_end);
    stream_commit_output(out, static_cast<std::uint32_t>(o - space.bytes));
    return in;
}
#endif

// Which vector instructions the pass may use: the widest the processor has,
// SSE2 alone (what x86-64 processors without AVX2 run), or none (what other
// machines run). The last two let the tests hold every path to the others.
enum class RenderVectors { widest, sse2, none };

template <RenderVectors vectors = RenderVectors::widest, class Writer>
void render_input(Channel* in, Writer& writer) {
    std::uint32_t held = 0; // leading bytes of LEAD_PREFIX read and not yet given to the writer
#if defined(__SSE2__)
    const bool blocks = vectors != RenderVectors::none;
    const bool avx2 = vectors == RenderVectors::widest && __builtin_cpu_supports("avx2");
#endif

    for (;;) {
        const StreamWindow window = stream_take_window(in);
        if (window.count == 0)
            break;
        const std::uint8_t* next = window.bytes;
        const std::uint8_t* const end = window.bytes + window.count;

        // What is held meets the window's first bytes. A byte that ends the
        // held bytes without completing a character is left for the scan:
        // it may itself be a lead byte.
        while (held != 0 && next != end) {
            if (held == 1 && *next == PAIR_SECOND_BYTE) {
                held = 2;
                ++next;
                continue;
            }
            if (held == 2) {
                if (const TypoPair* pair = pair_ending_with(*next)) {
                    writer.digraph(*pair);
                    held = 0;
                    ++next;
                    break;
                }
            }
            writer.plain(LEAD_PREFIX, held);
            held = 0;
        }
        if (held != 0)
            continue; // the window held only the second byte

        // The rest of the window: plain runs from `run` on, up to the next
        // character; lead bytes that begin none stay in the run.
        const std::uint8_t* run = next;
        const std::uint8_t* scan = next;
        for (;;) {
#if defined(__SSE2__)
            if (blocks && run == scan)
                run = scan = render_blocks(run, end, writer, avx2);
#endif
            const std::uint8_t* lead = vectors == RenderVectors::none ? find_lead_byte_portable(scan, end)
                                                                      : find_lead_byte(scan, end);
            const auto left = end - lead;
            if (left >= PAIR_CHARACTER_LENGTH) {
                const TypoPair* pair = lead[1] == PAIR_SECOND_BYTE ? pair_ending_with(lead[2]) : nullptr;
                if (pair != nullptr) {
                    writer.plain(run, static_cast<std::size_t>(lead - run));
                    writer.digraph(*pair);
                    run = scan = lead + PAIR_CHARACTER_LENGTH;
                } else {
                    scan = lead + 1;
                }
                continue;
            }
            if (left == 2 && lead[1] != PAIR_SECOND_BYTE) {
                scan = lead + 1; // the last byte may be a lead byte of its own
                continue;
            }
            // The end of the window, perhaps with one or two bytes to hold.
            writer.plain(run, static_cast<std::size_t>(lead - run));
            held = static_cast<std::uint32_t>(left);
            break;
        }
    }
    // A lead byte or E2 80 at the very end began no character.
    writer.plain(LEAD_PREFIX, held);
}

// The writer of the rendering itself: plain bytes copied, each character
// replaced by its digraph.
class RenderingWriter {
public:
    explicit RenderingWriter(Channel* out) : out_(out) {}

    void plain(const std::uint8_t* bytes, std::size_t n) {
        const StreamSpace space = stream_output_space(out_);
        if (n < space.count) { // the usual case: the run fits and leaves the window open
            std::memcpy(space.bytes, bytes, n);
            stream_commit_output(out_, static_cast<std::uint32_t>(n));
            return;
        }
        stream_put_bytes(out_, bytes, n);
    }

    void digraph(const TypoPair& pair) {
        for (std::uint8_t byte : pair.digraph)
            stream_put_byte(out_, byte);
    }

    // What the pass stores straight into the output window.
    Channel* output() const { return out_; }
    static constexpr bool PLAIN_IS_COPY = true; // plain bytes are copied as they are
    static std::uint8_t plain_byte(std::uint8_t byte) { return byte; }
    static void digraph_bytes(const TypoPair& pair, std::uint8_t* at) {
        std::memcpy(at, pair.digraph, PAIR_DIGRAPH_LENGTH);
    }

private:
    Channel* out_;
};

// A whole body: the pass from CHANNEL_IN1 through a Writer on CHANNEL_OUT.
template <class Writer, RenderVectors vectors>
void render_body(StreamContext* context) {
    Writer writer(stream_channel(context, CHANNEL_OUT));
    render_input<vectors>(stream_channel(context, CHANNEL_IN1), writer);
    stream_yield(context, YIELD_DONE);
}

} // namespace typo_pairs

#endif
