// What a matching leaves for the restore: EDITED's runs, for its backward
// log, and which stretches of C' copy which stretches of C. Both matchings
// fill it; choice_entries and backward_entries read it.
#ifndef TYPOTRIP_REAPPLY_PLAN_H
#define TYPOTRIP_REAPPLY_PLAN_H

#include <cstdint>

#include "typo_reapply/mapped_array.h"

namespace typo_reapply {

// A run: where it begins and how long it is (at least 2 bytes).
struct RunSpan {
    std::uint64_t start;
    std::uint64_t length;
};

// Entries to..to + count of C' are entries from..from + count of C: the
// occurrences of consecutive edited runs matched to consecutive original runs.
struct CopiedEntries {
    std::uint64_t to;
    std::uint64_t from;
    std::uint64_t count;
};

struct ReapplyPlan {
    MappedArray<RunSpan> edited_runs;
    MappedArray<CopiedEntries> copies; // in order of `to`, not overlapping
    const std::uint8_t* choices = nullptr;
    std::uint64_t edited_size = 0;
    std::uint64_t entries = 0; // of C'
    std::uint8_t new_entry = '1';

    // Where choice_entries and backward_entries are.
    std::uint64_t next_entry = 0;
    std::size_t next_copy = 0;
    std::uint64_t next_position = 0;
    std::size_t next_run = 0;
};

// The one plan of the process; start_plan empties it for a new matching.
ReapplyPlan& the_plan();
void start_plan(const std::uint8_t* choices, std::uint64_t edited_size, bool keep_new_digraphs);

// Appends a copy, joining it to the last one where they continue each other.
void plan_copy(std::uint64_t to, std::uint64_t from, std::uint64_t count);

} // namespace typo_reapply

#endif
