// The matching of typo-reapply that the program runs.
//
// Each file is read once for its runs, from its file into a buffer that stays
// in the cache: a digraph mask per 64 bytes, and per run its start, its
// length and a 32-bit key (its bytes themselves, three bits a byte, up to
// SHORT_RUN bytes; a hash with the top bit set beyond, where equal keys are
// then confirmed from the bytes), with two bits that say whether the raw
// bytes on either side are their own normalised bytes. That is 12 bytes per
// run (start and length in 8, see RunTable); and the edited runs that their
// scan found to have full context with an original run, as stretches of
// consecutive ones that found it at the same offset (one stretch for all the
// runs between two edits, as a rule). The rendering is scanned beside EDITED, and where a piece of EDITED
// is the rendering's byte for byte its runs are the rendering's, borrowed
// from its tables: EDITED's entries for them stay zero, their pages never
// backed, so that the tables' memory is about 12 bytes a run of the
// rendering and of EDITED's pieces with edits. The script works on
// the keys; the fixed pairs take the pairs the scan foresaw and read both
// texts only for the others; the few bytes wanted out of order come through
// a small cache of pages of each file, so that no more of either text than
// the buffers hold is ever in memory:
//  - full context is decided from the raw bytes where 16 of them on each side
//    are equal and plain, or 32 are equal and hold 16 normalised bytes, and
//    by normalising both sides otherwise;
//  - a segment's programme covers only the diagonals its distance allows
//    (from -deletions to +insertions), and computes a score only where the
//    runs are equal;
//  - the unmatched original runs are chained by a hash of their bytes and
//    contexts, so that each move looks only at runs that can be equal.
// The script's rounds take (d + 1)(d + 2) / 2 eight-byte entries for a
// distance d <= SCRIPT_MAX_DISTANCE, about 16 MB at most; a segment's
// programme 16 bytes per cell of its band.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "pairs/digraph_mask.h"
#include "pairs/typo_pairs.h"
#include "runtime/exit_status.h"
#include "trip/io.h"
#include "typo_reapply/mapped_array.h"
#include "typo_reapply/reapply_plan.h"
#include "typo_reapply/typo_reapply.h"
#include "vectors/vectors.h"

namespace typo_reapply {

[[noreturn]] void memory_exhausted(int error) {
    std::fprintf(stderr, "typo-reapply: memory: %s\n", std::strerror(error));
    std::exit(STATUS_IO);
}

namespace {

// Runs up to this long have their bytes as key, three bits a byte; longer
// ones a hash, marked HASHED_KEY. Two more bits of the key say whether the
// CONTEXT_BYTES raw bytes before the run, and after it, are their own
// normalised bytes: they lie in the file and hold no two white-space bytes
// in a row. Equal runs have equal keys once those two bits are masked.
constexpr std::uint64_t SHORT_RUN = 9;
constexpr std::uint32_t HASHED_KEY = 0x80000000u;
constexpr std::uint32_t LEFT_PLAIN = 0x40000000u;
constexpr std::uint32_t RIGHT_PLAIN = 0x20000000u;
constexpr std::uint32_t KEY_BITS = ~(LEFT_PLAIN | RIGHT_PLAIN);
constexpr std::uint32_t HASH_BITS = 0x1FFFFFFFu;

// The key code of each digraph byte, 1 to 7; 0 for every other byte.
constexpr auto KEY_CODES = [] {
    std::array<std::uint8_t, 256> codes{};
    const char digraph_bytes[] = "-=`'<\">";
    for (int i = 0; digraph_bytes[i] != 0; ++i)
        codes[static_cast<std::uint8_t>(digraph_bytes[i])] = static_cast<std::uint8_t>(i + 1);
    return codes;
}();

constexpr auto SPACE = [] {
    std::array<bool, 256> space{};
    for (std::size_t b = 0x09; b <= 0x0D; ++b)
        space[b] = true;
    space[0x20] = true;
    return space;
}();

// White space by the low four bits of a byte: the one white-space byte with
// those low bits, else 0, which no byte with other low bits than 0 equals;
// so a byte is white space exactly where it equals its entry.
alignas(16) constexpr auto SPACE_BY_LOW_BITS = [] {
    std::array<std::uint8_t, 16> table{};
    for (std::size_t b = 0; b < 256; ++b)
        if (SPACE[b])
            table[b & 15] = static_cast<std::uint8_t>(b);
    return table;
}();
static_assert([] {
    for (std::size_t b = 0; b < 256; ++b)
        if ((SPACE_BY_LOW_BITS[b & 15] == b) != SPACE[b])
            return false;
    return true;
}());

constexpr std::uint64_t mix(std::uint64_t h, std::uint64_t x) {
    h ^= x + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9u;
    return h ^ (h >> 31);
}

std::uint32_t run_key(const std::uint8_t* bytes, std::uint64_t length) {
    if (length <= SHORT_RUN) {
        std::uint32_t key = 0;
        for (std::uint64_t t = 0; t < length; ++t)
            key = key << 3 | KEY_CODES[bytes[t]];
        return key;
    }
    std::uint64_t h = length;
    for (std::uint64_t t = 0; t < length; ++t)
        h = h * 0x100000001B3u ^ bytes[t];
    return HASHED_KEY | static_cast<std::uint32_t>(mix(h, length) & HASH_BITS);
}

// CONTEXT_BYTES raw bytes with no two white-space bytes in a row are their
// own normalised bytes.
inline bool plain_window(const std::uint8_t* p) {
    std::uint32_t spaces = 0; // without a branch per byte: white space falls anywhere
    for (int i = 0; i < CONTEXT_BYTES; ++i)
        spaces |= static_cast<std::uint32_t>(SPACE[p[i]]) << i;
    return (spaces & spaces >> 1) == 0;
}

// A run being found: it began at `start`, its last occurrence so far is at `last`.
struct RunScan {
    bool open = false;
    std::uint64_t start = 0, last = 0;
};

// Bytes base..base + count of a text.
struct Piece {
    const std::uint8_t* bytes;
    std::uint64_t base, count;
    bool holds(std::uint64_t from, std::uint64_t to) const {
        return bytes != nullptr && from >= base && to <= base + count;
    }
    const std::uint8_t* at(std::uint64_t position) const { return bytes + (position - base); }
};

struct Side {
    const std::uint8_t* bytes; // the text in memory, read where fd is -1
    std::uint64_t size;
    RunTable* runs;
    MappedArray<std::uint32_t>* keys;
    int fd;               // else the file it is read from, never the memory
    std::uint64_t offset; // where in it the text begins
    bool is_edited;
    // The keys of the runs that `runs` borrowed, by their index there (EDITED's:
    // the rendering's keys).
    const MappedArray<std::uint32_t>* source_keys;
    std::size_t count() const { return runs->size(); }
    RunSpan run(std::size_t r) const { return (*runs)[r]; }
    // The key of run r, with its plain bits; a borrowed run's entry in
    // `keys` is zero, which no key is (a run's bytes are digraph bytes).
    std::uint32_t key(std::size_t r) const {
        const std::uint32_t k = (*keys)[r];
        return k != 0 ? k : borrowed_key(r);
    }
    [[gnu::noinline]] std::uint32_t borrowed_key(std::size_t r) const {
        std::size_t source = 0;
        return runs->borrowed(r, &source) ? (*source_keys)[source] : 0;
    }
};

int read_error = 0; // the first failed read of a file
bool read_error_edited = false;

void note_read_error(const Side& s) {
    if (read_error == 0) {
        read_error = errno != 0 ? errno : EIO;
        read_error_edited = s.is_edited;
    }
}

// The bytes that are read out of order (contexts beyond a buffer, segments,
// moves), a few pages of each file at a time, so that no more of a text
// than that is ever in memory.
constexpr std::uint64_t CACHE_PAGE = 4096;
constexpr std::size_t CACHE_PAGES = 32;
struct PageCache {
    std::uint64_t page[CACHE_PAGES];
    bool held[CACHE_PAGES];
    std::uint8_t bytes[CACHE_PAGES][CACHE_PAGE];
};
PageCache page_caches[2];

void forget_pages() {
    for (PageCache& cache : page_caches)
        for (bool& held : cache.held)
            held = false;
}

std::uint8_t byte_at(const Side& s, std::uint64_t position) {
    if (s.fd < 0)
        return s.bytes[position];
    PageCache& cache = page_caches[s.is_edited ? 1 : 0];
    const std::uint64_t page = position / CACHE_PAGE;
    const std::size_t slot = page % CACHE_PAGES;
    if (!cache.held[slot] || cache.page[slot] != page) {
        const std::uint64_t from = page * CACHE_PAGE;
        const std::uint64_t n = std::min(CACHE_PAGE, s.size - from);
        std::uint64_t got = 0;
        while (got < n) {
            const long r = trip_read(s.fd, cache.bytes[slot] + got, static_cast<std::uint32_t>(n - got),
                                     static_cast<std::int64_t>(s.offset + from + got));
            if (r <= 0) {
                note_read_error(s);
                std::memset(cache.bytes[slot] + got, 0, static_cast<std::size_t>(n - got)); // within a page
                break;
            }
            got += static_cast<std::uint64_t>(r);
        }
        cache.page[slot] = page;
        cache.held[slot] = true;
    }
    return cache.bytes[slot][position % CACHE_PAGE];
}

// The key and the plain bits of a run, its bytes read one by one.
std::uint32_t run_key_of(const Side& s, std::uint64_t start, std::uint64_t length) {
    if (length <= SHORT_RUN) {
        std::uint8_t bytes[SHORT_RUN];
        for (std::uint64_t t = 0; t < length; ++t)
            bytes[t] = byte_at(s, start + t);
        return run_key(bytes, length);
    }
    std::uint64_t h = length;
    for (std::uint64_t t = 0; t < length; ++t)
        h = h * 0x100000001B3u ^ byte_at(s, start + t);
    return HASHED_KEY | static_cast<std::uint32_t>(mix(h, length) & HASH_BITS);
}

std::uint32_t plain_bits_of(const Side& s, std::uint64_t start, std::uint64_t length) {
    constexpr auto K = static_cast<std::uint64_t>(CONTEXT_BYTES);
    std::uint8_t window[CONTEXT_BYTES];
    std::uint32_t plain = 0;
    if (start >= K) {
        for (std::uint64_t t = 0; t < K; ++t)
            window[t] = byte_at(s, start - K + t);
        if (plain_window(window))
            plain |= LEFT_PLAIN;
    }
    if (start + length + K <= s.size) {
        for (std::uint64_t t = 0; t < K; ++t)
            window[t] = byte_at(s, start + length + t);
        if (plain_window(window))
            plain |= RIGHT_PLAIN;
    }
    return plain;
}

} // namespace

#define TYPOTRIP_VECTOR_KERNEL "typo_reapply/typo_reapply_scan_kernel.h"
#include "vectors/each_form.h"

namespace {

using ScanFunction = void (*)(const Piece&, const Side&, std::uint64_t, std::uint64_t, RunScan&);
constexpr vectors::FormTable<ScanFunction> SCANS = TYPOTRIP_FORM_TABLE(scan_runs);
using WindowSpacesFunction = std::uint32_t (*)(const std::uint8_t*);
constexpr vectors::FormTable<WindowSpacesFunction> WINDOW_SPACES = TYPOTRIP_FORM_TABLE(window_spaces);

inline bool runs_equal(const Side& a, std::size_t i, const Side& e, std::size_t j) {
    const std::uint32_t key = a.key(i) & KEY_BITS;
    if (key != (e.key(j) & KEY_BITS))
        return false;
    const RunSpan x = a.run(i);
    const RunSpan y = e.run(j);
    if (x.length != y.length)
        return false;
    if ((key & HASHED_KEY) == 0)
        return true;
    for (std::uint64_t t = 0; t < x.length; ++t)
        if (byte_at(a, x.start + t) != byte_at(e, y.start + t))
            return false;
    return true;
}

// ---- Contexts -------------------------------------------------------------------------

struct Context {
    std::uint8_t bytes[CONTEXT_BYTES];
    int length;
};

Context left_context(const Side& s, std::size_t r) {
    Context c{{}, 0};
    std::uint64_t at = s.run(r).start;
    while (c.length < CONTEXT_BYTES && at > 0) {
        const std::uint8_t b = byte_at(s, --at);
        if (SPACE[b]) {
            c.bytes[c.length++] = ' ';
            while (at > 0 && SPACE[byte_at(s, at - 1)])
                --at;
        } else {
            c.bytes[c.length++] = b;
        }
    }
    return c;
}

Context right_context(const Side& s, std::size_t r) {
    Context c{{}, 0};
    std::uint64_t at = s.run(r).start + s.run(r).length;
    while (c.length < CONTEXT_BYTES && at < s.size) {
        const std::uint8_t b = byte_at(s, at++);
        if (SPACE[b]) {
            c.bytes[c.length++] = ' ';
            while (at < s.size && SPACE[byte_at(s, at)])
                ++at;
        } else {
            c.bytes[c.length++] = b;
        }
    }
    return c;
}

int common_prefix(const Context& x, const Context& y) {
    int n = 0;
    while (n < x.length && n < y.length && x.bytes[n] == y.bytes[n])
        ++n;
    return n;
}

bool same(const Context& x, const Context& y) {
    return x.length == y.length && std::memcmp(x.bytes, y.bytes, static_cast<std::size_t>(x.length)) == 0;
}

inline bool same_raw_window(const std::uint8_t* p, const std::uint8_t* q) {
    std::uint64_t x[2], y[2];
    std::memcpy(x, p, sizeof x);
    std::memcpy(y, q, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}
static_assert(CONTEXT_BYTES == 16);

// Where both runs' windows are plain and their raw bytes equal, the contexts
// are equal; otherwise (white space of other kinds, or runs of it) they are
// normalised and compared.
bool full_context(const Side& a, std::size_t i, const Side& e, std::size_t j) {
    constexpr auto K = static_cast<std::uint64_t>(CONTEXT_BYTES);
    const RunSpan x = a.run(i);
    const RunSpan y = e.run(j);
    const std::uint32_t plain = a.fd < 0 && e.fd < 0 ? a.key(i) & e.key(j) : 0; // raw bytes in memory only
    const bool left = ((plain & LEFT_PLAIN) != 0 && same_raw_window(a.bytes + x.start - K, e.bytes + y.start - K)) ||
                      same(left_context(a, i), left_context(e, j));
    if (!left)
        return false;
    return ((plain & RIGHT_PLAIN) != 0 &&
            same_raw_window(a.bytes + x.start + x.length, e.bytes + y.start + y.length)) ||
           same(right_context(a, i), right_context(e, j));
}

// ---- Reading the texts in order -------------------------------------------------------
// The scan and the fixed pairs read both texts from start to end: from their
// files into small buffers, which costs less than mapping every page. What
// else is read (contexts beyond a buffer, segments, moves) comes from the
// mapping.

constexpr std::uint64_t MARGIN = 256;                        // read before and after what a step looks at
constexpr std::uint64_t SCAN_PIECE = std::uint64_t{1} << 17; // scanned at a time, in the second-level cache
constexpr std::uint64_t CURSOR_BYTES = std::uint64_t{1} << 16;
std::uint8_t scan_buffer[SCAN_PIECE + 2 * MARGIN];
std::uint8_t cursor_buffers[2][CURSOR_BYTES];

// Up to `room` bytes of a side from `from` on: read into `buffer`, or the
// whole text where it has no file (or the read failed).
Piece read_piece(const Side& s, std::uint8_t* buffer, std::uint64_t room, std::uint64_t from) {
    if (s.fd < 0)
        return {s.bytes, 0, s.size};
    const std::uint64_t n = std::min(room, s.size - from);
    std::uint64_t got = 0;
    while (got < n) {
        const long r = trip_read(s.fd, buffer + got, static_cast<std::uint32_t>(n - got),
                                 static_cast<std::int64_t>(s.offset + from + got));
        if (r <= 0) {
            note_read_error(s);
            return {nullptr, 0, 0};
        }
        got += static_cast<std::uint64_t>(r);
    }
    return {buffer, from, n};
}

// A side read in order, a buffer at a time.
struct Cursor {
    const Side* side;
    std::uint8_t* buffer;
    Piece piece;
    // Bytes from..to (a few hundred at most), or null where they cannot be had.
    const std::uint8_t* bytes(std::uint64_t from, std::uint64_t to) {
        if (!piece.holds(from, to)) {
            piece = read_piece(*side, buffer, CURSOR_BYTES, from >= MARGIN ? from - MARGIN : 0);
            if (!piece.holds(from, to))
                return nullptr;
        }
        return piece.at(from);
    }
};

// The contexts of a run that begins at `start`, or ends before `end`, from
// the bytes a piece holds: false where they may reach beyond them.
bool left_context_in(const Piece& piece, std::uint64_t start, Context& ctx) {
    ctx.length = 0;
    if (!piece.holds(start, start))
        return false;
    std::uint64_t at = start;
    const std::uint64_t lo = piece.base;
    while (ctx.length < CONTEXT_BYTES && at > lo) {
        const std::uint8_t b = *piece.at(--at);
        if (SPACE[b]) {
            ctx.bytes[ctx.length++] = ' ';
            while (at > lo && SPACE[*piece.at(at - 1)])
                --at;
        } else {
            ctx.bytes[ctx.length++] = b;
        }
    }
    return ctx.length == CONTEXT_BYTES || at == 0; // else the white space may go on before the piece
}

bool right_context_in(const Piece& piece, std::uint64_t end, std::uint64_t size, Context& ctx) {
    ctx.length = 0;
    if (!piece.holds(end, end))
        return false;
    std::uint64_t at = end;
    const std::uint64_t hi = piece.base + piece.count;
    while (ctx.length < CONTEXT_BYTES && at < hi) {
        const std::uint8_t b = *piece.at(at++);
        if (SPACE[b]) {
            ctx.bytes[ctx.length++] = ' ';
            while (at < hi && SPACE[*piece.at(at)])
                ++at;
        } else {
            ctx.bytes[ctx.length++] = b;
        }
    }
    return ctx.length == CONTEXT_BYTES || at == size;
}

// The contexts of run r from the cursor's buffer where they lie in it, else
// from the mapping.
Context left_context(Cursor& c, std::size_t r) {
    const std::uint64_t start = c.side->run(r).start;
    Context ctx{{}, 0};
    if (c.bytes(start >= MARGIN ? start - MARGIN : 0, start) != nullptr && left_context_in(c.piece, start, ctx))
        return ctx;
    return left_context(*c.side, r);
}

Context right_context(Cursor& c, std::size_t r) {
    const std::uint64_t end = c.side->run(r).start + c.side->run(r).length;
    Context ctx{{}, 0};
    if (c.bytes(end, std::min(end + MARGIN, c.side->size)) != nullptr &&
        right_context_in(c.piece, end, c.side->size, ctx))
        return ctx;
    return right_context(*c.side, r);
}

// full_context, reading the texts through cursors.
bool full_context(Cursor& ca, std::size_t i, Cursor& ce, std::size_t j) {
    constexpr auto K = static_cast<std::uint64_t>(CONTEXT_BYTES);
    const RunSpan x = ca.side->run(i);
    const RunSpan y = ce.side->run(j);
    const std::uint32_t plain = ca.side->key(i) & ce.side->key(j);
    bool left = false;
    if ((plain & LEFT_PLAIN) != 0) {
        const std::uint8_t* p = ca.bytes(x.start - K, x.start);
        const std::uint8_t* q = ce.bytes(y.start - K, y.start);
        left = p != nullptr && q != nullptr && same_raw_window(p, q);
    }
    if (!left && !same(left_context(ca, i), left_context(ce, j)))
        return false;
    if ((plain & RIGHT_PLAIN) != 0) {
        const std::uint8_t* p = ca.bytes(x.start + x.length, x.start + x.length + K);
        const std::uint8_t* q = ce.bytes(y.start + y.length, y.start + y.length + K);
        if (p != nullptr && q != nullptr && same_raw_window(p, q))
            return true;
    }
    return same(right_context(ca, i), right_context(ce, j));
}

int score(const Side& a, std::size_t i, const Side& e, std::size_t j) {
    return common_prefix(left_context(a, i), left_context(e, j)) +
           common_prefix(right_context(a, i), right_context(e, j));
}

// g(i) = g(j), equal raw bytes deciding at once.
bool gaps_equal(const Side& a, std::size_t i, const Side& e, std::size_t j) {
    std::uint64_t p = a.run(i).start + a.run(i).length, p_end = a.run(i + 1).start;
    std::uint64_t q = e.run(j).start + e.run(j).length, q_end = e.run(j + 1).start;
    if (a.fd < 0 && e.fd < 0 && p_end - p == q_end - q && // both gaps in memory
        std::memcmp(a.bytes + p, e.bytes + q, static_cast<std::size_t>(p_end - p)) == 0)
        return true;
    for (;;) {
        if (p == p_end || q == q_end)
            return p == p_end && q == q_end;
        const std::uint8_t x = byte_at(a, p), y = byte_at(e, q);
        if (SPACE[x] && SPACE[y]) {
            while (p < p_end && SPACE[byte_at(a, p)])
                ++p;
            while (q < q_end && SPACE[byte_at(e, q)])
                ++q;
            continue;
        }
        if (x != y)
            return false;
        ++p;
        ++q;
    }
}

std::uint64_t context_hash(const Side& s, std::size_t r) {
    const Context left = left_context(s, r);
    const Context right = right_context(s, r);
    std::uint64_t h = mix(s.key(r) & KEY_BITS, s.run(r).length);
    h = mix(h, static_cast<std::uint64_t>(left.length) << 8 | static_cast<std::uint64_t>(right.length));
    for (int t = 0; t < left.length; ++t)
        h = mix(h, left.bytes[t]);
    for (int t = 0; t < right.length; ++t)
        h = mix(h, right.bytes[t] | 0x100u);
    return h;
}

// ---- Step 1: the skeleton script --------------------------------------------------------

constexpr std::int64_t OFF_GRAPH = -1;

struct Snake {
    std::size_t i, j, count;
};

// Consecutive pairs (i, j) .. (i + count - 1, j + count - 1), in order.
struct Stretch {
    std::size_t i, j, count;
};

void add_stretch(MappedArray<Stretch>& list, std::size_t i, std::size_t j, std::size_t count) {
    if (count == 0)
        return;
    if (!list.empty()) {
        Stretch& last = list.back();
        if (last.i + last.count == i && last.j + last.count == j) {
            last.count += count;
            return;
        }
    }
    list.push({i, j, count});
}

struct Rounds {
    MappedArray<std::int64_t> v; // round d, diagonal k (k + d even) at d(d+1)/2 + (k + d)/2
    std::int64_t at(std::int64_t d, std::int64_t k) const {
        if (d < 0 || k < -d || k > d)
            return OFF_GRAPH;
        return v[static_cast<std::size_t>(d * (d + 1) / 2 + (k + d) / 2)];
    }
};

struct Step {
    bool down;
    std::int64_t x;
};

inline Step step_into(const Rounds& rounds, std::int64_t d, std::int64_t k, std::int64_t n, std::int64_t m) {
    const std::int64_t above = rounds.at(d - 1, k + 1);
    const std::int64_t left = rounds.at(d - 1, k - 1);
    const bool down_inside = above != OFF_GRAPH && above - k <= m;
    const bool right_inside = left != OFF_GRAPH && left + 1 <= n;
    bool down = k == -d || (k != d && left < above);
    if (down && !down_inside)
        down = false;
    else if (!down && !right_inside)
        down = true;
    if (down)
        return {true, down_inside ? above : OFF_GRAPH};
    return {false, right_inside ? left + 1 : OFF_GRAPH};
}

// Edited runs that are copies of original runs (the pieces of EDITED that
// were the rendering's byte for byte), in order: equal runs, each to each.
struct CopiedRuns {
    const MappedArray<Stretch>& list;
    // The stretch that holds edited run j, or the first after it.
    std::size_t from(std::size_t j) const {
        std::size_t lo = 0, hi = list.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (list[mid].j + list[mid].count <= j)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
};

// The snake from (x, y): as far as the runs are equal. Where the pairs run
// along a stretch of copies, they are equal without being compared.
void follow_snake(const Side& a, const Side& e, const CopiedRuns& copied, std::int64_t& x, std::int64_t& y) {
    const auto n = static_cast<std::int64_t>(a.count());
    const auto m = static_cast<std::int64_t>(e.count());
    std::size_t c = copied.from(static_cast<std::size_t>(y));
    while (x < n && y < m) {
        const auto i = static_cast<std::size_t>(x), j = static_cast<std::size_t>(y);
        if (c < copied.list.size() && copied.list[c].j <= j) {
            const Stretch& stretch = copied.list[c];
            if (stretch.i + (j - stretch.j) == i) {
                const auto left = static_cast<std::int64_t>(stretch.j + stretch.count - j);
                const std::int64_t step = std::min({left, n - x, m - y});
                x += step;
                y += step;
                ++c;
                continue;
            }
        }
        if (!runs_equal(a, i, e, j))
            return;
        ++x;
        ++y;
        if (c < copied.list.size() && j + 1 >= copied.list[c].j + copied.list[c].count)
            ++c;
    }
}

bool skeleton_script(const Side& a, const Side& e, const MappedArray<Stretch>& copies, MappedArray<Snake>& snakes,
                     std::uint64_t& distance) {
    const auto n = static_cast<std::int64_t>(a.count());
    const auto m = static_cast<std::int64_t>(e.count());
    const CopiedRuns copied{copies};
    static Rounds rounds;
    rounds.v.clear();
    std::int64_t found = -1;
    for (std::int64_t d = 0; d <= static_cast<std::int64_t>(SCRIPT_MAX_DISTANCE) && found < 0; ++d) {
        for (std::int64_t k = -d; k <= d; k += 2) {
            std::int64_t x = d == 0 ? 0 : step_into(rounds, d, k, n, m).x;
            if (x != OFF_GRAPH) {
                std::int64_t y = x - k;
                follow_snake(a, e, copied, x, y);
                if (x == n && y == m)
                    found = d;
            }
            rounds.v.push(x);
            if (found >= 0)
                break;
        }
    }
    if (found < 0)
        return false;
    distance = static_cast<std::uint64_t>(found);

    std::int64_t k = n - m;
    for (std::int64_t d = found; d >= 0; --d) {
        const std::int64_t end = rounds.at(d, k);
        std::int64_t begin = 0;
        std::int64_t before = k;
        if (d > 0) {
            const Step step = step_into(rounds, d, k, n, m);
            begin = step.x;
            before = step.down ? k + 1 : k - 1;
        }
        if (end > begin)
            snakes.push({static_cast<std::size_t>(begin), static_cast<std::size_t>(begin - k),
                         static_cast<std::size_t>(end - begin)});
        k = before;
    }
    for (std::size_t p = 0, q = snakes.size(); p + 1 < q; ++p, --q) {
        const Snake t = snakes[p];
        snakes[p] = snakes[q - 1];
        snakes[q - 1] = t;
    }
    return true;
}

// ---- Step 2: fixed pairs ----------------------------------------------------------------

// Edited runs j..j + count have full context with original runs j + offset
// on, as their scan found; the edited runs of no stretch were not found to.
struct Partners {
    std::size_t j, count;
    std::int64_t offset;
};

// How many of the pairs (i, j), (i + 1, j + 1) .. (at most `most`) the scan
// found to have full context, asked in order of j.
struct ForeseenPairs {
    const MappedArray<Partners>& list;
    std::size_t next = 0;
    std::size_t full_from(std::size_t i, std::size_t j, std::size_t most) {
        while (next < list.size() && list[next].j + list[next].count <= j)
            ++next;
        if (next == list.size() || list[next].j > j ||
            static_cast<std::int64_t>(j) + list[next].offset != static_cast<std::int64_t>(i))
            return 0;
        return std::min(most, list[next].j + list[next].count - j);
    }
};

void fix_pairs(const Side& a, const Side& e, const MappedArray<Snake>& snakes, const MappedArray<Partners>& partners,
               MappedArray<Stretch>& fixed) {
    Cursor ca{&a, cursor_buffers[0], {nullptr, 0, 0}};
    Cursor ce{&e, cursor_buffers[1], {nullptr, 0, 0}};
    ForeseenPairs foreseen{partners};
    constexpr auto WINDOW = static_cast<std::size_t>(2 * FIXED_REACH + 1);
    for (std::size_t s = 0; s < snakes.size(); ++s) {
        const Snake& snake = snakes[s];
        if (snake.count < WINDOW)
            continue;
        std::size_t full_in_a_row = 0;
        std::size_t fixed_from = 0, fixed_count = 0; // the stretch of fixed pairs being found
        for (std::size_t t = 0; t < snake.count; ++t) {
            const std::size_t i = snake.i + t, j = snake.j + t;
            // The foreseen pairs from here on at once: after the first
            // WINDOW - 1 - full_in_a_row of them, each fixes the pair
            // FIXED_REACH before it (no stretch of fixed pairs is open before
            // those, as the last pair was not the WINDOW-th full one in a row).
            if (const std::size_t n = foreseen.full_from(i, j, snake.count - t); n != 0) {
                const std::size_t unfixed = full_in_a_row + 1 >= WINDOW ? 0 : WINDOW - 1 - full_in_a_row;
                if (unfixed < n) {
                    if (fixed_count == 0)
                        fixed_from = t + unfixed - FIXED_REACH;
                    fixed_count += n - unfixed;
                }
                full_in_a_row += n;
                t += n - 1;
                continue;
            }
            full_in_a_row = full_context(ca, i, ce, j) ? full_in_a_row + 1 : 0;
            if (full_in_a_row >= WINDOW) { // the pair FIXED_REACH before is fixed
                if (fixed_count == 0)
                    fixed_from = t - FIXED_REACH;
                ++fixed_count;
            } else if (fixed_count != 0) {
                add_stretch(fixed, snake.i + fixed_from, snake.j + fixed_from, fixed_count);
                fixed_count = 0;
            }
        }
        add_stretch(fixed, snake.i + fixed_from, snake.j + fixed_from, fixed_count); // none where the count is 0
    }
}

// ---- Step 3: the segments ---------------------------------------------------------------

constexpr std::int64_t PAIR_UNIT = std::int64_t{1} << 40; // a pair outweighs any sum of weights
constexpr std::int64_t UNREACHABLE = INT64_MIN / 4;

struct Segment {
    std::size_t i0, n, j0, m;
    std::size_t pairs; // of the script in it: the most a choice can have
};

void match_segment(const Side& a, const Side& e, const Segment& g, MappedArray<Stretch>& out) {
    if (g.pairs == 0)
        return;
    const auto n = static_cast<std::int64_t>(g.n), m = static_cast<std::int64_t>(g.m);
    const auto deletions = static_cast<std::int64_t>(g.n - g.pairs);
    const auto insertions = static_cast<std::int64_t>(g.m - g.pairs);
    const std::int64_t width = deletions + insertions + 1;
    static MappedArray<std::int64_t> best; // (x, diagonal y - x, c)
    best.clear();
    best.assign_zero(memory_length(static_cast<std::uint64_t>((n + 1) * width * 2)));
    auto value = [&](std::int64_t x, std::int64_t y, int c) -> std::int64_t {
        const std::int64_t diagonal = y - x;
        if (diagonal < -deletions || diagonal > insertions || y > m || x > n)
            return UNREACHABLE;
        if (x == n || y == m)
            return 0;
        return best[static_cast<std::size_t>((x * width + diagonal + deletions) * 2 + c)];
    };
    auto match_gain = [&](std::int64_t x, std::int64_t y, int c, int s) {
        std::int64_t gain = PAIR_UNIT + s;
        if (c == 1 && x > 0 && y > 0 &&
            gaps_equal(a, g.i0 + static_cast<std::size_t>(x - 1), e, g.j0 + static_cast<std::size_t>(y - 1)))
            gain += CHAIN_BONUS;
        return gain;
    };
    for (std::int64_t x = n - 1; x >= 0; --x)
        for (std::int64_t diagonal = insertions; diagonal >= -deletions; --diagonal) {
            const std::int64_t y = x + diagonal;
            if (y < 0 || y >= m)
                continue;
            const std::int64_t skip = std::max(value(x + 1, y, 0), value(x, y + 1, 0));
            std::int64_t* cell = &best[static_cast<std::size_t>((x * width + diagonal + deletions) * 2)];
            cell[0] = cell[1] = skip;
            const auto i = g.i0 + static_cast<std::size_t>(x), j = g.j0 + static_cast<std::size_t>(y);
            if (!runs_equal(a, i, e, j))
                continue;
            const std::int64_t rest = value(x + 1, y + 1, 1);
            if (rest == UNREACHABLE)
                continue;
            const int s = score(a, i, e, j);
            for (int c = 0; c < 2; ++c)
                cell[c] = std::max(cell[c], rest + match_gain(x, y, c, s));
        }
    std::int64_t x = 0, y = 0;
    int c = 0;
    while (x < n && y < m) {
        const std::int64_t v = value(x, y, c);
        const auto i = g.i0 + static_cast<std::size_t>(x), j = g.j0 + static_cast<std::size_t>(y);
        if (runs_equal(a, i, e, j) && value(x + 1, y + 1, 1) != UNREACHABLE &&
            value(x + 1, y + 1, 1) + match_gain(x, y, c, score(a, i, e, j)) == v) {
            add_stretch(out, i, j, 1);
            ++x;
            ++y;
            c = 1;
        } else if (value(x + 1, y, 0) == v) {
            ++x;
            c = 0;
        } else {
            ++y;
            c = 0;
        }
    }
}

// The script's pairs with original run in [from, to); the snakes before
// `next` end at or before `from`.
std::size_t script_pairs(const MappedArray<Snake>& snakes, std::size_t& next, std::size_t from, std::size_t to) {
    while (next < snakes.size() && snakes[next].i + snakes[next].count <= from)
        ++next;
    std::size_t count = 0;
    for (std::size_t s = next; s < snakes.size() && snakes[s].i < to; ++s) {
        const std::size_t lo = std::max(snakes[s].i, from);
        const std::size_t hi = std::min(snakes[s].i + snakes[s].count, to);
        if (lo < hi)
            count += hi - lo;
    }
    return count;
}

// ---- Step 4: moves ----------------------------------------------------------------------

struct Candidate {
    std::size_t run;
    std::uint64_t first_entry; // of C
    std::uint64_t hash;
    std::size_t next; // in its bucket, or NO_CANDIDATE
    std::uint64_t taken;
};
constexpr std::size_t NO_CANDIDATE = ~std::size_t{0};

struct Move {
    std::size_t j;
    std::uint64_t first_entry;
};

struct FastState {
    RunTable original_runs;
    MappedArray<std::uint32_t> original_keys;
    MappedArray<std::uint32_t> edited_keys;
    MappedArray<Partners> edited_partners;
    MappedArray<Snake> snakes;
    MappedArray<Stretch> copied; // edited runs copied from original runs
    MappedArray<Stretch> fixed;
    MappedArray<Stretch> pairs;
    MappedArray<Candidate> candidates;
    MappedArray<std::size_t> buckets;
    MappedArray<Move> moves;
};
FastState state;

// Edited run j, unmatched, takes the first candidate still unmatched with
// equal bytes and full context, where there is one.
void move_to(const Side& a, const Side& e, std::size_t j, ReapplyOutcome& outcome) {
    MappedArray<Candidate>& candidates = state.candidates;
    const std::size_t bucket_count = state.buckets.size();
    const std::uint64_t hash = context_hash(e, j);
    std::size_t* link = &state.buckets[static_cast<std::size_t>(hash & (bucket_count - 1))];
    while (*link != NO_CANDIDATE && candidates[*link].taken != 0) // taken heads go
        *link = candidates[*link].next;
    for (std::size_t c = *link; c != NO_CANDIDATE; c = candidates[c].next) {
        Candidate& candidate = candidates[c];
        if (candidate.taken != 0 || candidate.hash != hash || !runs_equal(a, candidate.run, e, j) ||
            !full_context(a, candidate.run, e, j))
            continue;
        candidate.taken = 1;
        state.moves.push({j, candidate.first_entry});
        ++outcome.moves;
        break;
    }
}

void find_moves(const Side& a, const Side& e, ReapplyOutcome& outcome) {
    MappedArray<Candidate>& candidates = state.candidates;
    candidates.clear();
    std::size_t paired = 0;
    for (std::size_t p = 0; p < state.pairs.size(); ++p)
        paired += state.pairs[p].count;
    if (paired == e.count() || paired == a.count())
        return; // no run left on one side
    // The pairs are in order on both sides: the unmatched runs are those
    // before each stretch of them and after the last.
    const std::size_t stretches = state.pairs.size();
    std::uint64_t entry = 0;
    for (std::size_t s = 0, i = 0; s <= stretches; ++s) {
        const std::size_t matched_from = s < stretches ? state.pairs[s].i : a.count();
        for (; i < matched_from; ++i) {
            candidates.push({i, entry, 0, NO_CANDIDATE, 0});
            entry += a.run(i).length - 1;
        }
        if (s == stretches)
            break;
        for (const std::size_t matched_to = matched_from + state.pairs[s].count; i < matched_to; ++i)
            entry += a.run(i).length - 1;
    }
    if (candidates.empty())
        return;
    std::size_t bucket_count = 1;
    while (bucket_count < 2 * candidates.size())
        bucket_count *= 2;
    MappedArray<std::size_t>& buckets = state.buckets;
    buckets.assign_zero(bucket_count);
    for (std::size_t b = 0; b < bucket_count; ++b)
        buckets[b] = NO_CANDIDATE;
    for (std::size_t c = candidates.size(); c-- > 0;) { // each bucket in order of runs
        Candidate& candidate = candidates[c];
        candidate.hash = context_hash(a, candidate.run);
        std::size_t& head = buckets[static_cast<std::size_t>(candidate.hash & (bucket_count - 1))];
        candidate.next = head;
        head = c;
    }
    for (std::size_t s = 0, j = 0; s <= stretches; ++s) {
        const std::size_t matched_from = s < stretches ? state.pairs[s].j : e.count();
        for (; j < matched_from; ++j)
            move_to(a, e, j, outcome);
        if (s < stretches)
            j = matched_from + state.pairs[s].count;
    }
}

} // namespace

namespace {

// ---- Scans and partners foreseen while EDITED is scanned ---------------------------------
// Over long stretches an edited run pairs with the original run after the one
// the last such pair had. While EDITED's bytes are in the scan's buffer, each
// edited run is compared with that original run (or with one of the next few
// or last few, where those are in the rendering's buffer), and where their
// contexts are full the pair is noted: the fixed pairs then read neither text
// for the pairs foreseen. The rendering is scanned alongside EDITED, a piece
// at a time as far as the comparisons need its runs, so that each file is read
// once; where its runs were found before, it is read once more alongside.

std::uint8_t original_scan_buffer[SCAN_PIECE + 2 * MARGIN];

// A side's runs found a piece at a time: next() scans the next piece, which
// `piece` then holds, and is false at the end or where a read failed; or
// read() reads the piece up to `to` (at most SCAN_PIECE on), and scan_piece()
// scans it.
struct SideScan {
    const Side* side;
    std::uint8_t* buffer; // SCAN_PIECE + 2 * MARGIN bytes
    ScanFunction scan = vectors::widest(SCANS);
    RunScan open{};
    std::uint64_t at = 0;
    Piece piece{nullptr, 0, 0};
    bool read() {
        if (at >= side->size)
            return false;
        piece = read_piece(*side, buffer, SCAN_PIECE + 2 * MARGIN, at >= MARGIN ? at - MARGIN : 0);
        if (piece.bytes == nullptr) {
            at = side->size; // reported by the program
            return false;
        }
        return true;
    }
    void scan_piece(std::uint64_t to) {
        scan(piece, *side, at, to, open);
        at = to;
    }
    bool next() {
        if (!read())
            return false;
        scan_piece(std::min(at + SCAN_PIECE, side->size));
        return true;
    }
};

constexpr std::size_t PARTNER_SEARCH = 16; // original runs looked at on either side of the expected one

struct PartnerSearch {
    const Side* original;
    Cursor cursor;           // over the rendering where its runs are known, only ever forward
    SideScan* original_scan; // else the rendering's scan, as far as the search has needed
    MappedArray<Partners>* partners;
    Partners last{0, 0, 0}; // the stretch being noted, not yet in `partners`
    bool anchored = false;
    std::size_t i = 0, j = 0; // the last pair found
};

// Where the WIDE_WINDOW raw bytes on a side of a run hold CONTEXT_BYTES
// normalised bytes or more, the run's context on that side lies in them:
// two runs whose wide windows there are equal have the same context. The
// wide window before the run that begins at `at`, or after the one that ends
// there, in `piece`; null where the piece does not hold it (or the text does
// not reach that far) or it holds fewer normalised bytes.
constexpr std::uint64_t WIDE_WINDOW = 2 * CONTEXT_BYTES;

// Bit i set where p[i] is white space, for p[0..32): eight bytes at a time,
// each byte's top bit set where it is 20 or 09 to 0D (and below 80), then
// the eight top bits gathered by a multiplication. Checked against SPACE for
// every byte at compile time.
constexpr std::uint32_t space_bits32(const std::uint8_t* p) {
    constexpr std::uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu, TOP = 0x8080808080808080u, ONES = 0x0101010101010101u;
    std::uint32_t bits = 0;
    for (int w = 0; w < 4; ++w) {
        std::uint64_t x = 0; // byte i of the word at bits 8i, whatever the processor's byte order
        if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
            for (int i = 0; i < 8; ++i)
                x |= std::uint64_t{p[8 * w + i]} << (8 * i);
        } else {
            std::memcpy(&x, p + 8 * w, sizeof x);
        }
        const std::uint64_t low = x & LOW7; // no byte carries into the next below
        const std::uint64_t blank = low ^ (ONES * 0x20);
        const std::uint64_t is_blank = ~((blank + LOW7) | blank);     // top bit: the byte is 20
        const std::uint64_t from_tab = low + ONES * (0x80 - 0x09);    // top bit: 09 or more
        const std::uint64_t past_return = low + ONES * (0x80 - 0x0E); // top bit: 0E or more
        const std::uint64_t space = (is_blank | (from_tab & ~past_return)) & ~x & TOP;
        bits |= static_cast<std::uint32_t>(((space >> 7) * 0x0102040810204080u) >> 56) << (8 * w);
    }
    return bits;
}
static_assert([] {
    for (int b = 0; b < 256; ++b) {
        std::uint8_t bytes[32] = {};
        for (int i = 0; i < 32; ++i)
            bytes[i] = static_cast<std::uint8_t>(i % 3 == 0 ? b : 'a');
        std::uint32_t expected = 0;
        for (int i = 0; i < 32; ++i)
            expected |= static_cast<std::uint32_t>(SPACE[bytes[i]]) << i;
        if (space_bits32(bytes) != expected)
            return false;
    }
    return true;
}());

const std::uint8_t* wide_window(const Piece& piece, std::uint64_t at, bool left) {
    if ((left && at < WIDE_WINDOW) || !piece.holds(left ? at - WIDE_WINDOW : at, left ? at : at + WIDE_WINDOW))
        return nullptr;
    // Where the piece holds the 64 bytes from the window on, the widest form
    // with vector registers takes their white space at once.
    static const bool by_vector = vectors::widest_form() != vectors::VectorForm::portable;
    static const WindowSpacesFunction vector_spaces = vectors::widest(WINDOW_SPACES);
    const std::uint64_t from = left ? at - WIDE_WINDOW : at;
    const std::uint8_t* p = piece.at(from);
    const std::uint32_t spaces =
        by_vector && piece.holds(from, from + vectors::BLOCK_BYTES) ? vector_spaces(p) : space_bits32(p);
    // Every white-space byte beside the one before it adds no normalised byte.
    const int merged = std::popcount(spaces & spaces >> 1);
    return static_cast<int>(WIDE_WINDOW) - merged >= CONTEXT_BYTES ? p : nullptr;
}
static_assert(WIDE_WINDOW == 32);

bool wide_window_in(const Piece& piece, std::uint64_t at, bool left) { return wide_window(piece, at, left) != nullptr; }

// The contexts on one side of two runs the same, by their wide windows.
bool same_wide_window(const Piece& pa, std::uint64_t a_at, const Piece& pe, std::uint64_t e_at, bool left) {
    const std::uint8_t* p = wide_window(pa, a_at, left);
    if (p == nullptr || (left && e_at < WIDE_WINDOW) ||
        !pe.holds(left ? e_at - WIDE_WINDOW : e_at, left ? e_at : e_at + WIDE_WINDOW))
        return false;
    const std::uint8_t* q = pe.at(left ? e_at - WIDE_WINDOW : e_at);
    return same_raw_window(p, q) && same_raw_window(p + CONTEXT_BYTES, q + CONTEXT_BYTES);
}

// 1 where original run i and edited run j have full context, 0 where they
// have not, -1 where the pieces do not hold enough to say.
int full_context_in(const Side& a, const Piece& pa, std::size_t i, const Side& e, const Piece& pe, std::size_t j) {
    constexpr auto K = static_cast<std::uint64_t>(CONTEXT_BYTES);
    const RunSpan x = a.run(i);
    const RunSpan y = e.run(j);
    const std::uint32_t plain = a.key(i) & e.key(j);
    if (((plain & LEFT_PLAIN) == 0 || !pa.holds(x.start - K, x.start) || !pe.holds(y.start - K, y.start) ||
         !same_raw_window(pa.at(x.start - K), pe.at(y.start - K))) &&
        !same_wide_window(pa, x.start, pe, y.start, true)) {
        Context p, q;
        if (!left_context_in(pa, x.start, p) || !left_context_in(pe, y.start, q))
            return -1;
        if (!same(p, q))
            return 0;
    }
    const std::uint64_t x_end = x.start + x.length, y_end = y.start + y.length;
    if (((plain & RIGHT_PLAIN) == 0 || !pa.holds(x_end, x_end + K) || !pe.holds(y_end, y_end + K) ||
         !same_raw_window(pa.at(x_end), pe.at(y_end))) &&
        !same_wide_window(pa, x_end, pe, y_end, false)) {
        Context p, q;
        if (!right_context_in(pa, x_end, a.size, p) || !right_context_in(pe, y_end, e.size, q))
            return -1;
        if (!same(p, q))
            return 0;
    }
    return 1;
}

// Whether original run i has edited run j's bytes (by key and length) and
// full context with it; `may_read` lets the rendering's buffer move on to it.
bool foreseen(PartnerSearch& search, std::size_t i, const Side& e, const Piece& pe, std::size_t j, bool may_read) {
    const Side& a = *search.original;
    SideScan* scan = search.original_scan;
    while (scan != nullptr && may_read && i >= a.count() && scan->next()) {
    }
    if (i >= a.count() || ((a.key(i) ^ e.key(j)) & KEY_BITS) != 0 || a.run(i).length != e.run(j).length)
        return false;
    if (scan != nullptr) // the run was found in the last piece or before it
        return full_context_in(a, scan->piece, i, e, pe, j) == 1;
    const RunSpan x = a.run(i);
    const std::uint64_t from = x.start >= MARGIN ? x.start - MARGIN : 0;
    const std::uint64_t to = std::min(x.start + x.length + MARGIN, a.size);
    Cursor& c = search.cursor;
    if (!c.piece.holds(from, to)) {
        if (!may_read || (c.piece.bytes != nullptr && from < c.piece.base) || c.bytes(from, to) == nullptr)
            return false;
    }
    return full_context_in(a, c.piece, i, e, pe, j) == 1;
}

// Notes edited runs j..j + count's partners, original runs i..i + count.
void note_partners(PartnerSearch& search, std::size_t i, std::size_t j, std::size_t count) {
    search.anchored = true;
    search.i = i + count - 1;
    search.j = j + count - 1;
    const std::int64_t offset = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(j);
    Partners& last = search.last;
    if (last.count != 0 && last.j + last.count == j && last.offset == offset) {
        last.count += count;
        return;
    }
    if (last.count != 0)
        search.partners->push(last);
    last = {j, count, offset};
}

// Notes edited run j's partner, original run i, where there is one.
void note_partner(PartnerSearch& search, bool any, std::size_t i, std::size_t j) {
    if (any)
        note_partners(search, i, j, 1);
}

// Puts the last stretch of partners noted with the others.
void end_partners(PartnerSearch& search) {
    if (search.last.count != 0)
        search.partners->push(search.last);
    search.last.count = 0;
}

void find_partner(PartnerSearch& search, const Side& e, const Piece& pe, std::size_t j) {
    const std::size_t expected = search.anchored ? search.i + (j - search.j) : j;
    const std::size_t lowest = search.anchored ? search.i + 1 : 0;
    std::size_t found = expected;
    bool any = foreseen(search, expected, e, pe, j, true);
    for (std::size_t i = std::max(lowest, expected >= PARTNER_SEARCH ? expected - PARTNER_SEARCH : 0);
         !any && i <= expected + PARTNER_SEARCH; ++i)
        if (i != expected && foreseen(search, i, e, pe, j, false)) {
            any = true;
            found = i;
        }
    note_partner(search, any, found, j);
}

// Where a piece of EDITED and the rendering's next piece, which began where
// the last pair puts it, are equal byte for byte with their margins, both
// scans stand alike at their starts and the rendering's has no run open at
// its end, EDITED's runs there are the rendering's, shifted: their keys and
// plain bits too, where their windows lie in what was compared. Copies them
// and gives true; false (and nothing copied) otherwise.
bool copy_equal_piece(SideScan& edited, const SideScan& original, const RunScan& original_open, std::uint64_t a_at,
                      std::size_t a_first, std::uint64_t to, std::int64_t shift) {
    constexpr auto K = static_cast<std::uint64_t>(CONTEXT_BYTES);
    const Side& e = *edited.side;
    const Side& a = *original.side;
    const std::uint64_t at = edited.at, a_to = to - static_cast<std::uint64_t>(shift);
    const RunScan& open = edited.open;
    if (at < MARGIN || a_at < MARGIN || to + MARGIN > e.size || a_to + MARGIN > a.size || original.open.open ||
        open.open != original_open.open ||
        (open.open && (open.start != original_open.start + static_cast<std::uint64_t>(shift) ||
                       open.last != original_open.last + static_cast<std::uint64_t>(shift))))
        return false;
    const std::uint64_t n = to - at + 2 * MARGIN;
    if (!edited.piece.holds(at - MARGIN, to + MARGIN) || !original.piece.holds(a_at - MARGIN, a_to + MARGIN) ||
        std::memcmp(edited.piece.at(at - MARGIN), original.piece.at(a_at - MARGIN), static_cast<std::size_t>(n)) != 0)
        return false;
    if (a_first < a.count()) { // the runs in order: the first begins first, the last ends last
        const RunSpan first = a.run(a_first), last = a.run(a.count() - 1);
        if (first.start < a_at - MARGIN + K || last.start + last.length + K > a_to + MARGIN)
            return false;
    }
    plan_same(at, a_at, to - at);
    add_stretch(state.copied, a_first, e.count(), a.count() - a_first);
    e.runs->borrow(*a.runs, a_first, shift);
    e.keys->skip(a.count() - a_first);
    edited.open.open = false;
    edited.at = to;
    return true;
}

// Where EDITED's run j was copied from the rendering's run i, their contexts
// are the same where they lie in the bytes that copy_equal_piece found equal,
// `compared` (which does not begin the rendering): the windows where they are
// plain, else the rendering's normalised contexts where they end there.
// Notes the pair and gives true where that decides.
bool context_in_copy(PartnerSearch& search, const Piece& compared, std::size_t i, std::size_t j) {
    const Side& a = *search.original;
    const RunSpan x = a.run(i);
    const std::uint32_t key = a.key(i);
    Context c;
    constexpr std::uint64_t NO_END = ~std::uint64_t{0}; // the texts go on past what was compared
    const std::uint64_t end = x.start + x.length;
    if (((key & LEFT_PLAIN) == 0 && !wide_window_in(compared, x.start, true) &&
         !left_context_in(compared, x.start, c)) ||
        ((key & RIGHT_PLAIN) == 0 && !wide_window_in(compared, end, false) &&
         !right_context_in(compared, end, NO_END, c)))
        return false;
    note_partner(search, true, i, j);
    return true;
}

// Finds a side's runs; with `search`, EDITED's, and their foreseen partners.
// Where the rendering is scanned alongside, each piece of EDITED takes the
// rendering's scan to where the last pair puts the piece's end in it.
void scan_side(const Side& side, PartnerSearch* search = nullptr) {
    SideScan scan{&side, scan_buffer};
    SideScan* original = search != nullptr ? search->original_scan : nullptr;
    while (scan.read()) {
        const std::size_t before = side.runs->size();
        std::uint64_t to = std::min(scan.at + SCAN_PIECE, side.size);
        bool copied = false;
        std::size_t copied_from = 0; // the rendering's run of EDITED's first copied one
        Piece compared{nullptr, 0, 0};
        if (original != nullptr && search->anchored) {
            const Side& a = *search->original;
            const std::int64_t shift = static_cast<std::int64_t>(side.run(search->j).start) -
                                       static_cast<std::int64_t>(a.run(search->i).start);
            if (shift < 0 && original->at + static_cast<std::uint64_t>(shift) == scan.at)
                to = std::min(to, original->at + SCAN_PIECE + static_cast<std::uint64_t>(shift)); // both in step
            const std::int64_t a_to = static_cast<std::int64_t>(to) - shift;
            if (a_to > static_cast<std::int64_t>(original->at) && original->at < a.size) {
                const std::uint64_t a_at = original->at;
                const std::uint64_t a_end = std::min({static_cast<std::uint64_t>(a_to), a_at + SCAN_PIECE, a.size});
                const RunScan a_open = original->open;
                const std::size_t a_first = a.count();
                if (!original->read())
                    return;
                original->scan_piece(a_end);
                copied = a_end == static_cast<std::uint64_t>(a_to) &&
                         a_at + static_cast<std::uint64_t>(shift) == scan.at &&
                         copy_equal_piece(scan, *original, a_open, a_at, a_first, to, shift);
                copied_from = a_first;
                if (copied && a_at > MARGIN)
                    compared = {original->piece.at(a_at - MARGIN), a_at - MARGIN, a_end - a_at + 2 * MARGIN};
            }
        }
        if (!copied)
            scan.scan_piece(to);
        if (search == nullptr)
            continue;
        const std::size_t end = side.runs->size();
        for (std::size_t j = before; j < end;) {
            if (compared.bytes != nullptr) {
                // The copied runs whose windows are plain on both sides have
                // full context with their originals: taken at once.
                const std::size_t i = copied_from + (j - before);
                const std::uint32_t* keys = search->original->keys->data() + i;
                std::size_t plain = 0;
                while (j + plain < end && (keys[plain] & (LEFT_PLAIN | RIGHT_PLAIN)) == (LEFT_PLAIN | RIGHT_PLAIN))
                    ++plain;
                if (plain != 0) {
                    note_partners(*search, i, j, plain);
                    j += plain;
                    continue;
                }
                if (context_in_copy(*search, compared, i, j)) {
                    ++j;
                    continue;
                }
            }
            find_partner(*search, side, scan.piece, j);
            ++j;
        }
    }
}

} // namespace

std::uint64_t scan_original(std::span<const std::uint8_t> bytes, int fd, std::uint64_t offset, int* failed) {
    state.original_runs.clear();
    state.original_keys.clear();
    read_error = 0;
    forget_pages();
    const Side a{bytes.data(), bytes.size(), &state.original_runs, &state.original_keys, fd, offset, false, nullptr};
    scan_side(a);
    *failed = read_error;
    return original_occurrences();
}

std::uint64_t original_occurrences() { return state.original_runs.occurrences(); }

ReapplyOutcome fast_match(const ReapplyInput& input) {
    ReapplyPlan& plan = the_plan();
    start_plan(input.choices.data(), input.edited.size(), input.keep_new_digraphs);
    if (!input.original_scanned) {
        state.original_runs.clear();
        state.original_keys.clear();
        read_error = 0;
        forget_pages();
    }
    state.edited_keys.clear();
    state.edited_partners.clear();
    state.snakes.clear();
    state.copied.clear();
    state.fixed.clear();
    state.pairs.clear();
    state.moves.clear();

    Side a{input.original.data(),
           input.original.size(),
           &state.original_runs,
           &state.original_keys,
           input.original_fd,
           input.original_offset,
           false,
           nullptr};
    Side e{input.edited.data(),
           input.edited.size(),
           &plan.edited_runs,
           &state.edited_keys,
           input.edited_fd,
           input.edited_offset,
           true,
           &state.original_keys};
    if (input.original_scanned) {
        // Scanned with the bytes after the rendering, which hold no digraph:
        // only a right window reaching past the rendering was judged on them.
        for (std::size_t r = state.original_runs.size(); r-- > 0;) {
            const RunSpan run = state.original_runs[r];
            if (run.start + run.length + CONTEXT_BYTES <= a.size)
                break;
            state.original_keys[r] &= ~RIGHT_PLAIN;
        }
    }
    SideScan original_scan{&a, original_scan_buffer};
    PartnerSearch search{&a,
                         {&a, cursor_buffers[0], {nullptr, 0, 0}},
                         input.original_scanned ? nullptr : &original_scan,
                         &state.edited_partners};
    scan_side(e, &search);
    end_partners(search);
    while (!input.original_scanned && original_scan.next()) { // what EDITED's runs did not need
    }

    ReapplyOutcome outcome;
    outcome.original_runs = a.count();
    outcome.edited_runs = e.count();
    outcome.too_far = !skeleton_script(a, e, state.copied, state.snakes, outcome.distance);

    if (!outcome.too_far) {
        fix_pairs(a, e, state.snakes, state.edited_partners, state.fixed);
        std::size_t next_snake = 0;
        std::size_t i = 0, j = 0;
        for (std::size_t f = 0; f <= state.fixed.size(); ++f) {
            const bool last = f == state.fixed.size();
            const std::size_t i_end = last ? a.count() : state.fixed[f].i;
            const std::size_t j_end = last ? e.count() : state.fixed[f].j;
            const Segment segment{i, i_end - i, j, j_end - j, script_pairs(state.snakes, next_snake, i, i_end)};
            match_segment(a, e, segment, state.pairs);
            if (last)
                break;
            const Stretch& run_of_fixed = state.fixed[f];
            add_stretch(state.pairs, run_of_fixed.i, run_of_fixed.j, run_of_fixed.count);
            outcome.fixed_pairs += run_of_fixed.count;
            i = run_of_fixed.i + run_of_fixed.count;
            j = run_of_fixed.j + run_of_fixed.count;
        }
        std::size_t all = 0;
        for (std::size_t p = 0; p < state.pairs.size(); ++p)
            all += state.pairs[p].count;
        outcome.segment_pairs = all - outcome.fixed_pairs;
    }

    find_moves(a, e, outcome);

    // Step 5: C' as copies of C, in order of EDITED's runs. A stretch of
    // pairs is one copy: its runs are equal, so they have as many entries
    // on either side, counted from the original runs (the edited ones of a
    // copied piece are borrowed from them).
    std::size_t s = 0, mv = 0, ai = 0;
    std::uint64_t a_entry = 0, entry = 0;
    for (std::size_t j = 0; j < e.count();) {
        while (s < state.pairs.size() && state.pairs[s].j + state.pairs[s].count <= j)
            ++s;
        if (s < state.pairs.size() && state.pairs[s].j <= j) {
            const Stretch& paired = state.pairs[s];
            const std::size_t i = paired.i + (j - paired.j);
            for (; ai < i; ++ai)
                a_entry += a.run(ai).length - 1;
            std::uint64_t count = 0; // the original runs': the runs are equal, and EDITED's may be borrowed
            for (const std::size_t i_end = paired.i + paired.count; ai < i_end; ++ai)
                count += a.run(ai).length - 1;
            plan_copy(entry, a_entry, count);
            entry += count;
            a_entry += count;
            j = paired.j + paired.count;
            continue;
        }
        const std::uint64_t count = e.run(j).length - 1;
        if (mv < state.moves.size() && state.moves[mv].j == j) {
            plan_copy(entry, state.moves[mv].first_entry, count);
            ++mv;
        }
        entry += count;
        ++j;
    }
    plan.entries = entry;
    outcome.edited_occurrences = entry;
    outcome.read_error = read_error;
    outcome.read_error_in_edited = read_error_edited;
    return outcome;
}

} // namespace typo_reapply
