// What a matching leaves for the restore: EDITED's runs, for its backward
// log, and which stretches of C' copy which stretches of C. Both matchings
// fill it; choice_entries and backward_entries read it.
#ifndef TYPOTRIP_REAPPLY_PLAN_H
#define TYPOTRIP_REAPPLY_PLAN_H

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "typo_reapply/mapped_array.h"

namespace typo_reapply {

// A run: where it begins and how long it is (at least 2 bytes).
struct RunSpan {
    std::uint64_t start;
    std::uint64_t length;
};

// The runs of a text, in order, 8 bytes a run: its start in the low
// START_BITS bits, its length in the others; a run of LONG_RUN bytes or more
// has LONG_RUN there and its length in a table of its own, by the run's
// index. A start past START_BITS bits (a text of 256 TiB) cannot be held:
// memory is exhausted, as where the table cannot grow. Runs that another
// table holds, shifted, can be borrowed from it instead (see borrow).
class RunTable {
public:
    static constexpr int START_BITS = 48;
    static constexpr std::uint64_t START_MASK = (std::uint64_t{1} << START_BITS) - 1;
    static constexpr std::uint64_t LONG_RUN = (std::uint64_t{1} << (64 - START_BITS)) - 1;

    std::size_t size() const { return packed_.size(); }
    bool empty() const { return packed_.empty(); }
    // The digraph occurrences of the runs: a run's length less one.
    std::uint64_t occurrences() const { return occurrences_; }
    void clear() {
        packed_.clear();
        long_runs_.clear();
        borrowed_.clear();
        source_ = nullptr;
        occurrences_ = 0;
    }
    void release() {
        packed_.release();
        long_runs_.release();
        borrowed_.release();
        source_ = nullptr;
        occurrences_ = 0;
    }

    void push(const RunSpan& run) {
        if (run.start > START_MASK) [[unlikely]]
            memory_exhausted(EOVERFLOW);
        occurrences_ += run.length - 1;
        if (run.length < LONG_RUN) [[likely]] {
            packed_.push(run.start | run.length << START_BITS);
            return;
        }
        long_runs_.push({packed_.size(), run.length});
        packed_.push(run.start | LONG_RUN << START_BITS);
    }

    // Appends runs first.. of `from`, each `shift` bytes further on (where
    // they begin in the text whose runs these are), as borrowed ones: they
    // stay in `from` (always the same table, which must keep them as long
    // as this one is read) and their entries here are left at zero, which
    // no run's entry is (a run has two bytes or more), so that their pages
    // are never backed. The runs are in order: where the first and the last
    // start stay within START_BITS, so do all.
    void borrow(const RunTable& from, std::size_t first, std::int64_t shift) {
        const std::size_t n = from.size() - first;
        if (n == 0)
            return;
        const auto by = static_cast<std::uint64_t>(shift); // added modulo 2^64: the starts stay in the text
        const std::uint64_t first_start = (from.packed_[first] & START_MASK) + by;
        const std::uint64_t last_start = (from.packed_[from.size() - 1] & START_MASK) + by;
        if (first_start > START_MASK || last_start > START_MASK || first_start > last_start) [[unlikely]]
            memory_exhausted(EOVERFLOW);
        source_ = &from;
        const std::size_t at = packed_.size();
        if (!borrowed_.empty() && borrowed_.back().at + borrowed_.back().count == at &&
            borrowed_.back().first + borrowed_.back().count == first && borrowed_.back().shift == by)
            borrowed_.back().count += n;
        else
            borrowed_.push({at, first, n, by});
        packed_.skip(n);
        std::uint64_t lengths = 0; // a long run counts LONG_RUN here, and the rest below
        for (std::size_t r = first; r < from.size(); ++r)
            lengths += from.packed_[r] >> START_BITS;
        occurrences_ += lengths - n;
        if (from.long_runs_.empty() || from.long_runs_.back().run < first) [[likely]]
            return;
        for (std::size_t r = first; r < from.size(); ++r)
            if (from.packed_[r] >> START_BITS == LONG_RUN)
                occurrences_ += from.long_length(r) - LONG_RUN;
    }

    // Where run r is borrowed: true, and in *source its index in the table
    // it was borrowed from.
    bool borrowed(std::size_t r, std::size_t* source) const {
        if (packed_[r] != 0) [[likely]]
            return false;
        const Borrowed& b = borrowed_[borrowed_at(r)];
        *source = b.first + (r - b.at);
        return true;
    }

    RunSpan operator[](std::size_t r) const {
        const std::uint64_t bits = packed_[r];
        if (bits == 0) [[unlikely]]
            return borrowed_run(r);
        const std::uint64_t length = bits >> START_BITS;
        if (length != LONG_RUN) [[likely]]
            return {bits & START_MASK, length};
        return {bits & START_MASK, long_length(r)};
    }

private:
    struct LongRun {
        std::size_t run;
        std::uint64_t length;
    };
    // Runs at..at + count are the source's runs first.., shift bytes on.
    struct Borrowed {
        std::size_t at, first, count;
        std::uint64_t shift; // modulo 2^64
    };

    [[gnu::noinline]] RunSpan borrowed_run(std::size_t r) const {
        const Borrowed& b = borrowed_[borrowed_at(r)];
        const RunSpan run = (*source_)[b.first + (r - b.at)];
        return {run.start + b.shift, run.length};
    }

    // The stretch of borrowed runs that holds run r, one of them.
    std::size_t borrowed_at(std::size_t r) const { return last_at_or_before(borrowed_, &Borrowed::at, r); }

    // Of entries in order of their field `key`: the last whose key is at
    // most r (the first, where none is).
    template <class Entry>
    static std::size_t last_at_or_before(const MappedArray<Entry>& entries, std::size_t Entry::*key, std::size_t r) {
        std::size_t lo = 0, hi = entries.size();
        while (hi - lo > 1) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (entries[mid].*key <= r)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    std::uint64_t long_length(std::size_t r) const { // pushed in order of their runs
        return long_runs_[last_at_or_before(long_runs_, &LongRun::run, r)].length;
    }

    MappedArray<std::uint64_t> packed_;
    MappedArray<LongRun> long_runs_;
    MappedArray<Borrowed> borrowed_;
    const RunTable* source_ = nullptr;
    std::uint64_t occurrences_ = 0;
};

// Entries to..to + count of C' are entries from..from + count of C: the
// occurrences of consecutive edited runs matched to consecutive original runs.
struct CopiedEntries {
    std::uint64_t to;
    std::uint64_t from;
    std::uint64_t count;
};

// EDITED's bytes edited..edited + count are the rendering's bytes
// original..original + count: the matching compared them and found them equal.
struct SameBytes {
    std::uint64_t edited;
    std::uint64_t original;
    std::uint64_t count;
};

struct ReapplyPlan {
    RunTable edited_runs;
    MappedArray<CopiedEntries> copies; // in order of `to`, not overlapping
    MappedArray<SameBytes> same;       // in order of `edited`, not overlapping
    const std::uint8_t* choices = nullptr;
    std::uint64_t edited_size = 0;
    std::uint64_t entries = 0; // of C'
    std::uint8_t new_entry = '1';

    // Where choice_entries and backward_entries are.
    std::uint64_t next_entry = 0;
    std::size_t next_copy = 0;
    std::uint64_t next_position = 0;
    std::size_t next_run = 0;
    std::size_t next_same = 0;
};

// The one plan of the process; start_plan empties it for a new matching.
ReapplyPlan& the_plan();
void start_plan(const std::uint8_t* choices, std::uint64_t edited_size, bool keep_new_digraphs);

// Appends a copy, joining it to the last one where they continue each other.
void plan_copy(std::uint64_t to, std::uint64_t from, std::uint64_t count);

// Appends a stretch of EDITED found equal to the rendering, joining it to the
// last one where they continue each other.
void plan_same(std::uint64_t edited, std::uint64_t original, std::uint64_t count);

} // namespace typo_reapply

#endif
