// typo-reapply's matching run from memory, and what it must give: the
// choice log C' it serves, the backward log it serves beside it, the text
// typo-restore makes of them, and which original run each edited run took.
#ifndef TYPOTRIP_TESTS_REAPPLY_ORACLE_H
#define TYPOTRIP_TESTS_REAPPLY_ORACLE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/packing_oracle.h"
#include "typo_reapply/typo_reapply.h"

using Matcher = typo_reapply::ReapplyOutcome (*)(const typo_reapply::ReapplyInput&);

struct Reapplied {
    std::string choices;  // C'
    std::string backward; // EDITED's backward log, as served
    std::string text;     // what typo-restore makes of EDITED, the backward log and C'
    typo_reapply::ReapplyOutcome outcome;
    std::vector<long> origin; // by edited run: the original run it took, or -1
};

// A run of a text: where it begins and how many bytes it has.
struct TextRun {
    std::size_t start, length;
};
std::vector<TextRun> text_runs(std::string_view text);

// Runs `match` on the rendering and choice log `parts` and on `edited`; the
// logs are taken `room` entries at a time.
Reapplied reapply(Matcher match, const PackedParts& parts, std::string_view edited, bool keep_new_digraphs = false,
                  std::uint32_t room = 65536);

// The same from a typographic text: its packed parts first.
Reapplied reapply_text(Matcher match, std::string_view text, std::string_view edited, bool keep_new_digraphs = false);

// Prose whose contexts do not repeat: random words, the six characters and
// their digraphs typed between and around them, paragraphs.
std::string unique_prose(std::uint64_t seed, std::size_t size);

#endif
