// The matching of typo-reapply step by step, as it is defined: the runs found
// a byte at a time, every context normalised afresh from the text, Myers'
// rounds kept whole, the script as a list of pairs, each segment's programme
// over its whole rectangle, and each move found by a scan of every original
// run. It is the reference that the fast matching is held to.
#include <cstdint>

#include "pairs/digraph_mask.h"
#include "pairs/typo_pairs.h"
#include "typo_reapply/mapped_array.h"
#include "typo_reapply/reapply_plan.h"
#include "typo_reapply/typo_reapply.h"

namespace typo_reapply {
namespace {

constexpr std::size_t NONE = ~std::size_t{0};
constexpr std::int64_t OFF_GRAPH = -1; // a diagonal that no path reaches in a round

struct Text {
    const std::uint8_t* bytes;
    std::uint64_t size;
    RunTable* runs;
};

bool is_space(std::uint8_t b) { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }

void find_runs(Text& text) {
    const std::uint8_t* t = text.bytes;
    std::uint64_t p = 0;
    while (p + 1 < text.size) {
        if (!typo_pairs::is_digraph(t[p], t[p + 1])) {
            ++p;
            continue;
        }
        const std::uint64_t start = p;
        while (p + 1 < text.size && typo_pairs::is_digraph(t[p], t[p + 1]))
            ++p;
        text.runs->push({start, p - start + 1}); // p is the run's last byte
    }
}

bool runs_equal(const Text& a, std::size_t i, const Text& e, std::size_t j) {
    const RunSpan x = (*a.runs)[i];
    const RunSpan y = (*e.runs)[j];
    if (x.length != y.length)
        return false;
    for (std::uint64_t t = 0; t < x.length; ++t)
        if (a.bytes[x.start + t] != e.bytes[y.start + t])
            return false;
    return true;
}

struct Context {
    std::uint8_t bytes[CONTEXT_BYTES];
    int length;
};

Context left_context(const Text& text, std::size_t r) {
    Context c{{}, 0};
    std::uint64_t at = (*text.runs)[r].start;
    while (c.length < CONTEXT_BYTES && at > 0) {
        --at;
        if (is_space(text.bytes[at])) {
            c.bytes[c.length++] = ' ';
            while (at > 0 && is_space(text.bytes[at - 1]))
                --at;
        } else {
            c.bytes[c.length++] = text.bytes[at];
        }
    }
    return c;
}

Context right_context(const Text& text, std::size_t r) {
    Context c{{}, 0};
    std::uint64_t at = (*text.runs)[r].start + (*text.runs)[r].length;
    while (c.length < CONTEXT_BYTES && at < text.size) {
        if (is_space(text.bytes[at])) {
            c.bytes[c.length++] = ' ';
            while (at < text.size && is_space(text.bytes[at]))
                ++at;
        } else {
            c.bytes[c.length++] = text.bytes[at++];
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

bool same_context(const Context& x, const Context& y) {
    return x.length == y.length && common_prefix(x, y) == x.length;
}

int score(const Text& a, std::size_t i, const Text& e, std::size_t j) {
    return common_prefix(left_context(a, i), left_context(e, j)) +
           common_prefix(right_context(a, i), right_context(e, j));
}

bool full_context(const Text& a, std::size_t i, const Text& e, std::size_t j) {
    return same_context(left_context(a, i), left_context(e, j)) &&
           same_context(right_context(a, i), right_context(e, j));
}

// The normalised bytes of text[from..to), one at a time.
struct Normalised {
    const std::uint8_t* t;
    std::uint64_t at, to;
    int next() {
        if (at >= to)
            return -1;
        if (is_space(t[at])) {
            while (at < to && is_space(t[at]))
                ++at;
            return ' ';
        }
        return t[at++];
    }
};

// g(i) = g(j): the normalised bytes between run i and run i + 1 of A, and
// between run j and run j + 1 of EDITED.
bool gaps_equal(const Text& a, std::size_t i, const Text& e, std::size_t j) {
    Normalised x{a.bytes, (*a.runs)[i].start + (*a.runs)[i].length, (*a.runs)[i + 1].start};
    Normalised y{e.bytes, (*e.runs)[j].start + (*e.runs)[j].length, (*e.runs)[j + 1].start};
    for (;;) {
        const int p = x.next();
        const int q = y.next();
        if (p != q)
            return false;
        if (p < 0)
            return true;
    }
}

struct Pair {
    std::size_t i, j;
};

// ---- Step 1: the skeleton script ---------------------------------------------------

struct Rounds {
    MappedArray<std::int64_t> v; // round d's V[k] at d * d + k + d
    std::int64_t at(std::int64_t d, std::int64_t k) const {
        if (k < -d || k > d)
            return OFF_GRAPH;
        return v[static_cast<std::size_t>(d * d + k + d)];
    }
};

// The step into diagonal k of round d from round d - 1: whether it is a step
// down, and the x it reaches, or OFF_GRAPH.
struct Step {
    bool down;
    std::int64_t x;
};

Step step_into(const Rounds& rounds, std::int64_t d, std::int64_t k, std::int64_t n, std::int64_t m) {
    const std::int64_t above = rounds.at(d - 1, k + 1); // V[k+1]
    const std::int64_t left = rounds.at(d - 1, k - 1);  // V[k-1]
    const bool down_inside = above != OFF_GRAPH && above - k <= m;
    const bool right_inside = left != OFF_GRAPH && left + 1 <= n;
    bool down = false;
    if (k == -d)
        down = true;
    else if (k != d && left < above)
        down = true;
    // A step that would leave the edit graph gives way to the other one.
    if (down && !down_inside)
        down = false;
    else if (!down && !right_inside)
        down = true;
    if (down)
        return {true, down_inside ? above : OFF_GRAPH};
    return {false, right_inside ? left + 1 : OFF_GRAPH};
}

// Fills `script` with the matched pairs of the script, in order; false when
// the distance exceeds SCRIPT_MAX_DISTANCE.
bool skeleton_script(const Text& a, const Text& e, MappedArray<Pair>& script, std::uint64_t& distance) {
    const auto n = static_cast<std::int64_t>(a.runs->size());
    const auto m = static_cast<std::int64_t>(e.runs->size());
    Rounds rounds;
    std::int64_t found = -1;
    for (std::int64_t d = 0; d <= static_cast<std::int64_t>(SCRIPT_MAX_DISTANCE) && found < 0; ++d) {
        for (std::int64_t k = -d; k <= d; ++k) {
            std::int64_t x = OFF_GRAPH;
            if ((k + d) % 2 == 0) {
                x = d == 0 ? 0 : step_into(rounds, d, k, n, m).x;
                if (x != OFF_GRAPH) {
                    std::int64_t y = x - k;
                    while (x < n && y < m &&
                           runs_equal(a, static_cast<std::size_t>(x), e, static_cast<std::size_t>(y))) {
                        ++x;
                        ++y;
                    }
                    if (x == n && y == m && found < 0)
                        found = d;
                }
            }
            rounds.v.push(x);
            if (found >= 0)
                break;
        }
    }
    if (found < 0)
        return false;
    distance = static_cast<std::uint64_t>(found);

    // Back from the end: each round's snake, then the step that led to it.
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
        for (std::int64_t x = end - 1; x >= begin; --x)
            script.push({static_cast<std::size_t>(x), static_cast<std::size_t>(x - k)});
        k = before;
    }
    for (std::size_t p = 0, q = script.size(); p + 1 < q; ++p, --q) {
        const Pair t = script[p];
        script[p] = script[q - 1];
        script[q - 1] = t;
    }
    return true;
}

// ---- Step 3: one segment's programme ---------------------------------------------------

// The value of a choice: first its pairs, then its weight.
struct Value {
    std::int64_t pairs;
    std::int64_t weight;
    bool operator==(const Value&) const = default;
};
bool worse(const Value& x, const Value& y) { return x.pairs < y.pairs || (x.pairs == y.pairs && x.weight < y.weight); }

// Matches original runs i0..i0+n-1 with edited runs j0..j0+m-1.
void match_segment(const Text& a, std::size_t i0, std::size_t n, const Text& e, std::size_t j0, std::size_t m,
                   MappedArray<std::size_t>& matched, std::uint64_t& pairs) {
    if (n == 0 || m == 0)
        return;
    // best[(x * (m + 1) + y) * 2 + c]: the best value from original run x and
    // edited run y on, c = 1 when (x - 1, y - 1) was the last match.
    MappedArray<Value> best;
    best.assign_zero(memory_length((std::uint64_t{n} + 1) * (std::uint64_t{m} + 1) * 2));
    auto cell = [&](std::size_t x, std::size_t y, int c) -> Value& {
        return best[(x * (m + 1) + y) * 2 + static_cast<std::size_t>(c)];
    };
    auto match_value = [&](std::size_t x, std::size_t y, int c) {
        Value v = cell(x + 1, y + 1, 1);
        v.pairs += 1;
        v.weight += score(a, i0 + x, e, j0 + y);
        if (c == 1 && x > 0 && y > 0 && gaps_equal(a, i0 + x - 1, e, j0 + y - 1))
            v.weight += CHAIN_BONUS;
        return v;
    };
    for (std::size_t x = n; x-- > 0;)
        for (std::size_t y = m; y-- > 0;)
            for (int c = 0; c < 2; ++c) {
                Value v = cell(x + 1, y, 0);
                if (worse(v, cell(x, y + 1, 0)))
                    v = cell(x, y + 1, 0);
                if (runs_equal(a, i0 + x, e, j0 + y)) {
                    const Value w = match_value(x, y, c);
                    if (worse(v, w))
                        v = w;
                }
                cell(x, y, c) = v;
            }
    std::size_t x = 0, y = 0;
    int c = 0;
    while (x < n && y < m) {
        const Value v = cell(x, y, c);
        if (runs_equal(a, i0 + x, e, j0 + y) && match_value(x, y, c) == v) {
            matched[j0 + y] = i0 + x;
            ++pairs;
            ++x;
            ++y;
            c = 1;
        } else if (cell(x + 1, y, 0) == v) {
            ++x;
            c = 0;
        } else {
            ++y;
            c = 0;
        }
    }
}

} // namespace

ReapplyOutcome reference_match(const ReapplyInput& input) {
    static RunTable original_runs;
    ReapplyPlan& plan = the_plan();
    start_plan(input.choices.data(), input.edited.size(), input.keep_new_digraphs);
    original_runs.clear();
    Text a{input.original.data(), input.original.size(), &original_runs};
    Text e{input.edited.data(), input.edited.size(), &plan.edited_runs};
    find_runs(a);
    find_runs(e);
    const std::size_t n = a.runs->size();
    const std::size_t m = e.runs->size();

    ReapplyOutcome outcome;
    outcome.original_runs = n;
    outcome.edited_runs = m;

    MappedArray<std::size_t> matched; // by edited run: its original run, or NONE
    MappedArray<std::uint8_t> taken;  // by original run
    matched.assign_zero(m);
    for (std::size_t j = 0; j < m; ++j)
        matched[j] = NONE;
    taken.assign_zero(n);

    MappedArray<Pair> script;
    outcome.too_far = !skeleton_script(a, e, script, outcome.distance);

    // Step 2: fixed pairs.
    MappedArray<Pair> fixed;
    for (std::size_t p = 0; p < script.size(); ++p) {
        bool is_fixed = true;
        for (std::int64_t q = static_cast<std::int64_t>(p) - FIXED_REACH;
             q <= static_cast<std::int64_t>(p) + FIXED_REACH; ++q) {
            const std::int64_t offset = q - static_cast<std::int64_t>(p);
            if (q < 0 || q >= static_cast<std::int64_t>(script.size())) {
                is_fixed = false;
                break;
            }
            const Pair& other = script[static_cast<std::size_t>(q)];
            const bool same_snake =
                static_cast<std::int64_t>(other.i) - static_cast<std::int64_t>(script[p].i) == offset &&
                static_cast<std::int64_t>(other.j) - static_cast<std::int64_t>(script[p].j) == offset;
            if (!same_snake || !full_context(a, other.i, e, other.j)) {
                is_fixed = false;
                break;
            }
        }
        if (is_fixed)
            fixed.push(script[p]);
    }
    for (std::size_t f = 0; f < fixed.size(); ++f) {
        matched[fixed[f].j] = fixed[f].i;
        ++outcome.fixed_pairs;
    }

    // Step 3: the segments between fixed pairs, and after the last.
    if (!outcome.too_far) {
        std::size_t i = 0, j = 0;
        for (std::size_t f = 0; f <= fixed.size(); ++f) {
            const std::size_t i_end = f < fixed.size() ? fixed[f].i : n;
            const std::size_t j_end = f < fixed.size() ? fixed[f].j : m;
            match_segment(a, i, i_end - i, e, j, j_end - j, matched, outcome.segment_pairs);
            i = i_end + 1;
            j = j_end + 1;
        }
    }
    for (std::size_t j = 0; j < m; ++j)
        if (matched[j] != NONE)
            taken[matched[j]] = 1;

    // Step 4: moves.
    for (std::size_t j = 0; j < m; ++j) {
        if (matched[j] != NONE)
            continue;
        for (std::size_t i = 0; i < n; ++i)
            if (taken[i] == 0 && runs_equal(a, i, e, j) && full_context(a, i, e, j)) {
                matched[j] = i;
                taken[i] = 1;
                ++outcome.moves;
                break;
            }
    }

    // Step 5: the choices.
    MappedArray<std::uint64_t> first_entry; // by original run: its first entry of C
    first_entry.assign_zero(n);
    std::uint64_t entry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        first_entry[i] = entry;
        entry += (*a.runs)[i].length - 1;
    }
    entry = 0;
    for (std::size_t j = 0; j < m; ++j) {
        const std::uint64_t count = (*e.runs)[j].length - 1;
        if (matched[j] != NONE)
            plan_copy(entry, first_entry[matched[j]], count);
        entry += count;
    }
    plan.entries = entry;
    outcome.edited_occurrences = entry;
    return outcome;
}

} // namespace typo_reapply
