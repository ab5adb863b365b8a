/*
 * Runs a matcher on in-memory strings and collects its outcome, the logs it serves and the text
 * rebuilt from them, and generates prose to feed it. The matcher is called first, because the plan
 * and the two entry functions are read afterwards without being handed its input. Runs are located
 * through the backward log, and their lengths then turn positions in the choice log into run
 * numbers.
 */
#include "typo_reapply/reapply_oracle.h"

#include <map>
#include <random>

#include "typo_reapply/reapply_plan.h"

// A run of L bytes shows as L - 1 consecutive '1's, the first at the run's start. The log 1101
// gives {0, 3} and {3, 2}: the '1' at 3 does not extend the first run, whose next would be at 0 +
// 3 - 1 = 2.
std::vector<TextRun> text_runs(std::string_view text) {
    const std::string backward = expected_backward_log(text);
    std::vector<TextRun> runs;
    for (std::size_t p = 0; p < backward.size(); ++p) {
        if (backward[p] != '1')
            continue;
        if (!runs.empty() && runs.back().start + runs.back().length - 1 == p)
            ++runs.back().length;
        else
            runs.push_back({p, 2});
    }
    return runs;
}

namespace {

// Each call continues where the last one stopped and reuses the window, so its n entries are
// appended before the next call; a count of 0 ends the log.
std::string drain(std::uint32_t (*entries)(std::uint8_t*, std::uint32_t), std::uint32_t room) {
    std::string all;
    std::vector<std::uint8_t> window(room);
    for (;;) {
        const std::uint32_t n = entries(window.data(), room);
        if (n == 0)
            return all;
        all.append(reinterpret_cast<const char*>(window.data()), n);
    }
}

} // namespace

Reapplied reapply(Matcher match, const PackedParts& parts, std::string_view edited, bool keep_new_digraphs,
                  std::uint32_t room) {
    auto bytes = [](std::string_view s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    Reapplied r;
    r.outcome = match({bytes(parts.ascii), bytes(parts.choice), bytes(edited), keep_new_digraphs});

    // The matching as the plan holds it: which entries of C each edited run copies.
    const typo_reapply::ReapplyPlan& plan = typo_reapply::the_plan();
    std::map<std::uint64_t, long> run_of_entry; // first entry of C -> original run
    std::uint64_t entry = 0;
    const std::vector<TextRun> original = text_runs(parts.ascii);
    for (std::size_t i = 0; i < original.size(); ++i) {
        run_of_entry[entry] = static_cast<long>(i);
        // A run has one entry fewer than its bytes, so original runs of 2 and 3 bytes begin at
        // entries 0 and 1.
        entry += original[i].length - 1;
    }
    entry = 0;
    for (const TextRun& run : text_runs(edited)) {
        // Stays -1 when no copy covers the run's first entry; -2 marks a copy whose source is not
        // the first entry of an original run.
        long from = -1;
        for (std::size_t c = 0; c < plan.copies.size(); ++c) {
            const typo_reapply::CopiedEntries& copy = plan.copies[c];
            if (entry >= copy.to && entry < copy.to + copy.count) {
                const auto found = run_of_entry.find(copy.from + (entry - copy.to));
                from = found == run_of_entry.end() ? -2 : found->second;
            }
        }
        r.origin.push_back(from);
        entry += run.length - 1;
    }

    r.choices = drain(typo_reapply::choice_entries, room);
    r.backward = drain(typo_reapply::backward_entries, room);
    // Uses the backward log as served, not the expected one, so an error in it can show in the
    // text.
    r.text = restore_directly(edited, r.backward, r.choices);
    return r;
}

Reapplied reapply_text(Matcher match, std::string_view text, std::string_view edited, bool keep_new_digraphs) {
    return reapply(match, pack_directly(text), edited, keep_new_digraphs);
}

// The same seed and size give the same text, as long as the order of the draws is kept.
std::string unique_prose(std::uint64_t seed, std::size_t size) {
    static const char* const marks[] = {
        "\xE2\x80\x93", "\xE2\x80\x94", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D",
        "--",           "==",           "``",           "''",           "<\"",          "\">"};
    std::mt19937_64 random(seed);
    std::string text;
    while (text.size() < size) {
        const auto letters = 3 + random() % 6;
        for (std::uint64_t i = 0; i < letters; ++i)
            text += static_cast<char>('a' + random() % 26);
        const auto what = random() % 20;
        if (what < 4) {
            text += marks[random() % std::size(marks)];
        } else if (what == 4) {
            text += " ";
            text += marks[random() % std::size(marks)];
            text += " ";
        } else if (what == 5) {
            text += ".\n\n";
        } else {
            text += " ";
        }
    }
    // The last piece may overshoot, and the cut can fall inside a three-byte character.
    text.resize(size);
    return text;
}
