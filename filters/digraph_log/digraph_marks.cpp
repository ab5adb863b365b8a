// The marking loops. Of the six digraphs, four are a byte doubled ("--",
// "==", "``", "''") and two are mixed ("<\"", "\">"); every first byte has
// exactly one second byte that completes it.
#include "digraph_marks.h"

#include <array>
#include <iterator>

#include "digraph_log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TYPOTRIP_HAVE_AVX2_PATH 1
#endif

namespace digraph_log {

namespace {

// The second byte that completes a digraph begun by each byte value, or
// NO_SECOND (which no byte equals) for bytes that begin none.
constexpr std::uint16_t NO_SECOND = 0x100;

constexpr std::array<std::uint16_t, 256> second_bytes() {
    std::array<std::uint16_t, 256> table{};
    for (std::uint16_t& entry : table)
        entry = NO_SECOND;
    for (const std::uint16_t pair : PAIR_REGISTER_VALUES)
        table[pair >> 8] = pair & 0xFF;
    return table;
}

constexpr std::array<std::uint16_t, 256> SECOND_BYTE = second_bytes();

static_assert(SECOND_BYTE['-'] == '-' && SECOND_BYTE['<'] == '"' && SECOND_BYTE['"'] == '>' &&
                  SECOND_BYTE['a'] == NO_SECOND,
              "the table must follow the pair table");

// Byte values the vector loops compare with; the pair table must match them.
constexpr std::uint8_t DASH = '-';
constexpr std::uint8_t EQUALS = '=';
constexpr std::uint8_t GRAVE = '`';
constexpr std::uint8_t APOSTROPHE = '\'';
constexpr std::uint8_t LESS = '<';
constexpr std::uint8_t QUOTE = '"';
constexpr std::uint8_t GREATER = '>';
// '-' and '=' differ only in this bit, so one comparison after setting it finds both.
constexpr std::uint8_t DASH_EQUALS_BIT = 0x10;
static_assert((DASH | DASH_EQUALS_BIT) == EQUALS);
static_assert(PAIR_REGISTER_VALUES[0] == DASH * 0x101 && PAIR_REGISTER_VALUES[1] == EQUALS * 0x101 &&
              PAIR_REGISTER_VALUES[2] == GRAVE * 0x101 && PAIR_REGISTER_VALUES[3] == APOSTROPHE * 0x101 &&
              PAIR_REGISTER_VALUES[4] == (LESS << 8 | QUOTE) && PAIR_REGISTER_VALUES[5] == (QUOTE << 8 | GREATER));
// A vector lane that matched is all ones (-1): LOG_PLAIN - (-1) is LOG_DIGRAPH.
static_assert(LOG_DIGRAPH == LOG_PLAIN + 1);

void mark_tail(const std::uint8_t* bytes, std::size_t from, std::size_t n, std::uint8_t* entries) {
    for (std::size_t i = from; i < n; ++i)
        entries[i] = SECOND_BYTE[bytes[i]] == bytes[i + 1] ? LOG_DIGRAPH : LOG_PLAIN;
}

#if defined(__SSE2__)
constexpr std::size_t SSE2_LANES = 16;

void mark_digraphs_sse2(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries) {
    const __m128i dash_equals_bit = _mm_set1_epi8(DASH_EQUALS_BIT);
    const __m128i equals = _mm_set1_epi8(EQUALS);
    const __m128i grave = _mm_set1_epi8(GRAVE);
    const __m128i apostrophe = _mm_set1_epi8(APOSTROPHE);
    const __m128i less = _mm_set1_epi8(LESS);
    const __m128i quote = _mm_set1_epi8(QUOTE);
    const __m128i greater = _mm_set1_epi8(GREATER);
    const __m128i plain = _mm_set1_epi8(static_cast<char>(LOG_PLAIN));
    std::size_t i = 0;
    for (; i + SSE2_LANES <= n; i += SSE2_LANES) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        const __m128i doubled_kind = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(a, dash_equals_bit), equals),
                                                  _mm_or_si128(_mm_cmpeq_epi8(a, grave), _mm_cmpeq_epi8(a, apostrophe)));
        __m128i marks = _mm_and_si128(doubled_kind, _mm_cmpeq_epi8(a, b));
        marks = _mm_or_si128(marks, _mm_and_si128(_mm_cmpeq_epi8(a, less), _mm_cmpeq_epi8(b, quote)));
        marks = _mm_or_si128(marks, _mm_and_si128(_mm_cmpeq_epi8(a, quote), _mm_cmpeq_epi8(b, greater)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + i), _mm_sub_epi8(plain, marks));
    }
    mark_tail(bytes, i, n, entries);
}
#endif

#if defined(TYPOTRIP_HAVE_AVX2_PATH)
constexpr std::size_t AVX2_LANES = 32;

__attribute__((target("avx2"))) void mark_digraphs_avx2(const std::uint8_t* bytes, std::size_t n,
                                                        std::uint8_t* entries) {
    const __m256i dash_equals_bit = _mm256_set1_epi8(DASH_EQUALS_BIT);
    const __m256i equals = _mm256_set1_epi8(EQUALS);
    const __m256i grave = _mm256_set1_epi8(GRAVE);
    const __m256i apostrophe = _mm256_set1_epi8(APOSTROPHE);
    const __m256i less = _mm256_set1_epi8(LESS);
    const __m256i quote = _mm256_set1_epi8(QUOTE);
    const __m256i greater = _mm256_set1_epi8(GREATER);
    const __m256i plain = _mm256_set1_epi8(static_cast<char>(LOG_PLAIN));
    std::size_t i = 0;
    for (; i + AVX2_LANES <= n; i += AVX2_LANES) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 1));
        const __m256i doubled_kind =
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, dash_equals_bit), equals),
                            _mm256_or_si256(_mm256_cmpeq_epi8(a, grave), _mm256_cmpeq_epi8(a, apostrophe)));
        __m256i marks = _mm256_and_si256(doubled_kind, _mm256_cmpeq_epi8(a, b));
        marks = _mm256_or_si256(marks, _mm256_and_si256(_mm256_cmpeq_epi8(a, less), _mm256_cmpeq_epi8(b, quote)));
        marks = _mm256_or_si256(marks, _mm256_and_si256(_mm256_cmpeq_epi8(a, quote), _mm256_cmpeq_epi8(b, greater)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(entries + i), _mm256_sub_epi8(plain, marks));
    }
    mark_tail(bytes, i, n, entries);
}

MarkFunction choose_marking() {
    if (__builtin_cpu_supports("avx2"))
        return mark_digraphs_avx2;
#if defined(__SSE2__)
    return mark_digraphs_sse2;
#else
    return mark_digraphs_portable;
#endif
}
#elif defined(__SSE2__)
MarkFunction choose_marking() { return mark_digraphs_sse2; }
#else
MarkFunction choose_marking() { return mark_digraphs_portable; }
#endif

} // namespace

void mark_digraphs_portable(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries) {
    mark_tail(bytes, 0, n, entries);
}

std::span<const MarkVariant> mark_variants() {
    static const MarkVariant variants[] = {
        {"portable", mark_digraphs_portable},
#if defined(__SSE2__)
        {"sse2", mark_digraphs_sse2},
#endif
#if defined(TYPOTRIP_HAVE_AVX2_PATH)
        {"avx2", mark_digraphs_avx2},
#endif
    };
    std::size_t count = std::size(variants);
#if defined(TYPOTRIP_HAVE_AVX2_PATH)
    if (!__builtin_cpu_supports("avx2"))
        --count; // the last one
#endif
    return {variants, count};
}

namespace {
// Chosen at the first call. A plain variable rather than a static local: the
// programs have one thread, and a guarded static would bring in the C++
// runtime library (and its 1.5 MiB of resident pages) for nothing else.
MarkFunction chosen_marking = nullptr;
} // namespace

void mark_digraphs(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries) {
    if (chosen_marking == nullptr) [[unlikely]]
        chosen_marking = choose_marking();
    chosen_marking(bytes, n, entries);
}

} // namespace digraph_log
