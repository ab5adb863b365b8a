/*
 * Holds the process's one plan and reads it back as windows of output. start_plan empties the
 * tables and rewinds the cursors, then a matching appends spans in increasing order. The readers
 * walk those spans once, each with cursors of its own in the plan, so their calls may be
 * interleaved but none can go back. A window may end inside a span: the cursor then stays on that
 * span, and the next call resumes there.
 */
#include "typo_reapply/reapply_plan.h"

#include <algorithm>
#include <cstring>

#include "pairs/typo_pairs.h"
#include "typo_reapply/typo_reapply.h"

namespace typo_reapply {

namespace {
ReapplyPlan plan;
} // namespace

ReapplyPlan& the_plan() { return plan; }

// The tables keep their pages for the next matching. `choices` is kept as a pointer, not copied,
// so its bytes must stay readable until choice_entries is done. With `entries` at 0,
// choice_entries returns 0 until a matching sets the count.
void start_plan(const std::uint8_t* choices, std::uint64_t edited_size, bool keep_new_digraphs) {
    plan.edited_runs.clear();
    plan.copies.clear();
    plan.same.clear();
    plan.choices = choices;
    plan.edited_size = edited_size;
    plan.entries = 0;
    plan.new_entry = keep_new_digraphs ? typo_pairs::LOG_ZERO : typo_pairs::LOG_ONE;
    plan.next_entry = 0;
    plan.next_copy = 0;
    plan.next_position = 0;
    plan.next_run = 0;
    plan.next_same = 0;
}

namespace {

// Appends at..at + count <- from..from + count to a table of such spans (in
// order, not overlapping), as one span with the last where it continues it.
template <class Span>
void append_span(MappedArray<Span>& table, std::uint64_t at, std::uint64_t from, std::uint64_t count) {
    if (count == 0)
        return;
    if (!table.empty()) {
        // The fields bind by position, so Span must hold at, from and count in that order; the
        // references let the last span grow in place. After {0, 10, 4}, adding (4, 14, 3) makes
        // {0, 10, 7}, but (4, 20, 3) becomes a span of its own.
        auto& [last_at, last_from, last_count] = table.back();
        if (last_at + last_count == at && last_from + last_count == from) {
            last_count += count;
            return;
        }
    }
    table.push({at, from, count});
}

} // namespace

void plan_copy(std::uint64_t to, std::uint64_t from, std::uint64_t count) { append_span(plan.copies, to, from, count); }

void plan_same(std::uint64_t edited, std::uint64_t original, std::uint64_t count) {
    append_span(plan.same, edited, original, count);
}

// With a stretch of edited 10, original 40, count 5, position 12 gives *original = 42 and returns
// 3, while position 4 returns 6 without *same and leaves *original unset.
std::uint64_t same_in_original(std::uint64_t position, bool* same, std::uint64_t* original) {
    while (plan.next_same < plan.same.size() &&
           plan.same[plan.next_same].edited + plan.same[plan.next_same].count <= position)
        ++plan.next_same;
    // Zero from the end of EDITED on, where a plain subtraction would wrap.
    const std::uint64_t rest = plan.edited_size - std::min(position, plan.edited_size);
    *same = false;
    if (plan.next_same == plan.same.size())
        return rest;
    const SameBytes& next = plan.same[plan.next_same];
    if (position < next.edited)
        return std::min(rest, next.edited - position);
    *same = true;
    *original = next.original + (position - next.edited);
    return std::min(rest, next.edited + next.count - position);
}

std::uint32_t choice_entries(std::uint8_t* out, std::uint32_t room) {
    std::uint32_t put = 0;
    while (put < room && plan.next_entry < plan.entries) {
        // At most `room`, so the narrowing casts below lose nothing.
        const std::uint64_t left = std::min<std::uint64_t>(room - put, plan.entries - plan.next_entry);
        if (plan.next_copy < plan.copies.size()) {
            const CopiedEntries& copy = plan.copies[plan.next_copy];
            if (plan.next_entry >= copy.to) { // inside the copy
                const std::uint64_t done = plan.next_entry - copy.to;
                const auto n = static_cast<std::uint32_t>(std::min(left, copy.count - done));
                std::memcpy(out + put, plan.choices + copy.from + done, n);
                put += n;
                plan.next_entry += n;
                if (done + n == copy.count)
                    ++plan.next_copy;
                continue;
            }
            // New entries fill the gap before the next copy; the copy itself starts on a later
            // turn.
            const auto n = static_cast<std::uint32_t>(std::min(left, copy.to - plan.next_entry));
            std::memset(out + put, plan.new_entry, n);
            put += n;
            plan.next_entry += n;
            continue;
        }
        const auto n = static_cast<std::uint32_t>(left);
        std::memset(out + put, plan.new_entry, n);
        put += n;
        plan.next_entry += n;
    }
    return put;
}

std::uint32_t backward_entries(std::uint8_t* out, std::uint32_t room) {
    const std::uint64_t from = plan.next_position;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(room, plan.edited_size - from));
    std::memset(out, typo_pairs::LOG_ZERO, n);
    const std::uint64_t to = from + n;
    // The runs that begin an occurrence in [from, to): occurrences of a run
    // are its first length - 1 positions.
    std::size_t r = plan.next_run;
    for (; r < plan.edited_runs.size(); ++r) {
        const RunSpan run = plan.edited_runs[r];
        if (run.start >= to)
            break;
        // A run at 5 of length 4 has ones at 5, 6 and 7. A window ending at 7 writes the first two
        // and keeps the run; the next begins at 7 and writes the last.
        const std::uint64_t first = std::max(run.start, from);
        const std::uint64_t end = std::min(run.start + run.length - 1, to);
        if (first < end) // within the window, at most `room` bytes
            std::memset(out + (first - from), typo_pairs::LOG_ONE, static_cast<std::size_t>(end - first));
        if (run.start + run.length - 1 > to)
            break; // it goes on into the next window
    }
    plan.next_run = r;
    plan.next_position = to;
    return n;
}

void release_match() {
    plan.edited_runs.release();
    plan.copies.release();
    plan.same.release();
}

} // namespace typo_reapply
