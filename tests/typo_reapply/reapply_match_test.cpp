// typo-reapply's matching: the fast one held to the reference on every case
// and generated text, the seams where the matching is subtle, and the
// properties it promises, each over seeded random edits.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_runner.h"
#include "support/rendering_oracle.h"
#include "support/texts.h"
#include "typo_reapply/mapped_array.h"
#include "typo_reapply/reapply_oracle.h"

namespace {

using typo_reapply::fast_match;
using typo_reapply::reference_match;

const std::string EN = "\xE2\x80\x93", EM = "\xE2\x80\x94", LSQ = "\xE2\x80\x98", RSQ = "\xE2\x80\x99",
                  LDQ = "\xE2\x80\x9C", RDQ = "\xE2\x80\x9D";

// Both matchings; they must agree on everything. Gives the fast one's result.
Reapplied both(const PackedParts& parts, std::string_view edited, bool keep = false) {
    Reapplied fast = reapply(fast_match, parts, edited, keep);
    const Reapplied reference = reapply(reference_match, parts, edited, keep);
    EXPECT_EQ(fast.choices, reference.choices) << "edited: " << hex_of(edited.substr(0, 200));
    EXPECT_EQ(fast.origin, reference.origin);
    EXPECT_EQ(fast.outcome.too_far, reference.outcome.too_far);
    EXPECT_EQ(fast.outcome.distance, reference.outcome.distance);
    EXPECT_EQ(fast.outcome.fixed_pairs, reference.outcome.fixed_pairs);
    EXPECT_EQ(fast.outcome.segment_pairs, reference.outcome.segment_pairs);
    EXPECT_EQ(fast.outcome.moves, reference.outcome.moves);
    return fast;
}

Reapplied both_text(std::string_view text, std::string_view edited, bool keep = false) {
    return both(pack_directly(text), edited, keep);
}

// What holds for any EDITED: the served logs are EDITED's backward log and
// one entry per occurrence, and every entry that is not copied is the default.
void expect_well_formed(const Reapplied& r, std::string_view edited, bool keep) {
    EXPECT_EQ(r.backward, expected_backward_log(edited));
    EXPECT_EQ(r.choices.size(), static_cast<std::size_t>(std::count(r.backward.begin(), r.backward.end(), '1')));
    std::size_t entry = 0;
    const std::vector<TextRun> runs = text_runs(edited);
    for (std::size_t j = 0; j < runs.size(); ++j) {
        for (std::size_t t = 0; t + 1 < runs[j].length; ++t, ++entry)
            if (r.origin[j] == -1) {
                ASSERT_EQ(r.choices[entry], keep ? '0' : '1') << "run " << j;
            }
        ASSERT_NE(r.origin[j], -2) << "run " << j << " copies entries from inside an original run";
    }
}

// ---- Edits ------------------------------------------------------------------------------

// A random number below n: the same on every machine, whatever its size_t.
std::size_t below(std::mt19937_64& random, std::size_t n) { return static_cast<std::size_t>(random() % n); }

std::string random_bytes(std::mt19937_64& random, std::size_t n, std::string_view alphabet) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += alphabet[below(random, alphabet.size())];
    return s;
}

// Any edit: insertions (digraph bytes among them), deletions, copies, moves.
std::string edit_anyhow(std::string text, std::mt19937_64& random, int edits) {
    for (int k = 0; k < edits; ++k) {
        const std::size_t at = text.empty() ? 0 : below(random, text.size() + 1);
        const std::size_t n = 1 + below(random, 40);
        switch (random() % 5) {
        case 0:
            text.insert(at, random_bytes(random, 1 + random() % 8, " \n\tab-='`<\">x\r"));
            break;
        case 1:
            text.erase(at, n);
            break;
        case 2:
            if (!text.empty())
                text.insert(below(random, text.size() + 1), text.substr(at, n * 5));
            break;
        case 3: {
            const std::string block = text.substr(at, n * 5);
            text.erase(at, block.size());
            text.insert(text.empty() ? 0 : below(random, text.size() + 1), block);
            break;
        }
        default:
            if (at < text.size())
                text[at] = static_cast<char>('A' + random() % 26);
        }
    }
    return text;
}

// A rendering with the typographic text it came from, byte by byte: by
// position of the rendering, the text's offset of the character it belongs to.
struct Mapped {
    std::string text, ascii;
    std::vector<std::size_t> text_at;
};

Mapped map_rendering(std::string_view text) {
    Mapped m{std::string(text), render_directly(text).ascii, {}};
    for (std::size_t t = 0; t < text.size();) {
        const bool character = t + 2 < text.size() && text.substr(t, 2) == "\xE2\x80" &&
                               std::string_view("\x93\x94\x98\x99\x9C\x9D").find(text[t + 2]) != std::string_view::npos;
        m.text_at.push_back(t);
        if (character)
            m.text_at.push_back(t);
        t += character ? 3 : 1;
    }
    return m;
}

bool digraph(char a, char b) { return expected_backward_log(std::string{a, b}) == "10"; }

// Insertions and deletions that create no occurrence and split none, made to
// the rendering and at the same places to the text.
struct Edited {
    std::string edited, expected;
};

Edited edit_outside_runs(const Mapped& m, std::mt19937_64& random, int edits, std::string_view alphabet) {
    std::string e = m.ascii, t = m.text;
    std::vector<std::size_t> at = m.text_at; // by position of e
    for (int k = 0; k < edits; ++k) {
        if (random() % 2 == 0) {
            const std::size_t p = below(random, e.size() + 1);
            if (p > 0 && p < e.size() && digraph(e[p - 1], e[p]))
                continue; // inside a run
            const std::string bytes = random_bytes(random, 1 + random() % 4, alphabet);
            const std::size_t tp = p < e.size() ? at[p] : t.size();
            e.insert(p, bytes);
            t.insert(tp, bytes);
            at.insert(at.begin() + static_cast<long>(p), bytes.size(), tp);
            for (std::size_t q = p; q < at.size(); ++q)
                at[q] += q < p + bytes.size() ? q - p : bytes.size();
        } else if (!e.empty()) {
            const std::size_t p = below(random, e.size());
            const bool in_run = (p > 0 && digraph(e[p - 1], e[p])) || (p + 1 < e.size() && digraph(e[p], e[p + 1]));
            if (in_run || (p > 0 && p + 1 < e.size() && digraph(e[p - 1], e[p + 1])))
                continue;
            t.erase(at[p], 1);
            e.erase(p, 1);
            at.erase(at.begin() + static_cast<long>(p));
            for (std::size_t q = p; q < at.size(); ++q)
                --at[q];
        }
    }
    return {e, t};
}

std::vector<std::string> texts_of_every_kind() {
    std::vector<std::string> texts;
    for (const RenderingCase& c : rendering_cases())
        texts.push_back(c.text);
    for (std::size_t seed = 1; seed <= 4; ++seed) {
        texts.push_back(dense_text(seed, 300 * seed));
        texts.push_back(prose_text(seed, 3000 * seed));
        texts.push_back(unique_prose(seed, 2000 * seed));
    }
    return texts;
}

// The contexts of a run, normalised, as the matching compares them.
std::string context(std::string_view text, const TextRun& run, bool left) {
    std::string c;
    auto space = [](char b) { return (b >= 0x09 && b <= 0x0D) || b == ' '; };
    if (left) {
        for (std::size_t at = run.start; at > 0 && c.size() < 16;) {
            --at;
            if (space(text[at])) {
                while (at > 0 && space(text[at - 1]))
                    --at;
                c += ' ';
            } else {
                c += text[at];
            }
        }
    } else {
        for (std::size_t at = run.start + run.length; at < text.size() && c.size() < 16;) {
            if (space(text[at])) {
                while (at < text.size() && space(text[at]))
                    ++at;
                c += ' ';
            } else {
                c += text[at++];
            }
        }
    }
    return c;
}

bool same_run_and_contexts(std::string_view a, const TextRun& x, std::string_view e, const TextRun& y) {
    return a.substr(x.start, x.length) == e.substr(y.start, y.length) && context(a, x, true) == context(e, y, true) &&
           context(a, x, false) == context(e, y, false);
}

// ---- The seams ---------------------------------------------------------------------------

struct Seam {
    const char* what;
    std::string text;     // the typographic original
    std::string edited;   // the edited rendering
    std::string expected; // what typo-reapply writes
    bool keep = false;
};

// Long enough that a context lies inside it.
const std::string GAP = " the quick brown fox jumps over it ";
const std::string GAP2 = " the quick brown fox jumps ovXr it ";
const std::string TAIL = "dddddddddddddddd";
const std::string SENTENCE_A = "First of all, the lawyer said ", SENTENCE_B = " to the court in the morning. ";

std::vector<Seam> seams() {
    std::vector<Seam> s;
    s.push_back(
        {"equal runs with equal contexts: the first survives a deletion", "P" + EN + "P--P", "P--P", "P" + EN + "P"});
    s.push_back({"equal runs with equal contexts: the first survives, a typed one", "P--P" + EN + "P", "P--P", "P--P"});
    s.push_back({"a segment all insertions: new runs get the default", "ab " + EN + " cd", "ab -- x '' y -- cd",
                 "ab " + EN + " x " + RSQ + " y " + EN + " cd"});
    s.push_back({"a segment all insertions, new digraphs kept", "ab " + EN + " cd", "ab -- x '' y -- cd",
                 "ab " + EN + " x '' y -- cd", true});
    s.push_back({"a segment all deletions", "a" + EN + "b c''d e" + LDQ + "f" + RDQ + "g h--i", "a--b h--i",
                 "a" + EN + "b h--i"});
    // The chain bonus outweighs a better score: without it the second edited
    // run would take the third original run, whose contexts are closer.
    s.push_back({"a chain across an equal gap outweighs a better score", "a" + EN + GAP + "--" + GAP2 + EN + TAIL,
                 "c--" + GAP + "--" + TAIL, "c" + EN + GAP + "--" + TAIL});
    s.push_back({"a chain across a gap that differs is no chain; an equal gap further on is",
                 "a" + EN + GAP2 + "--" + GAP + EN + TAIL, "c--" + GAP + "--" + TAIL, "c--" + GAP + EN + TAIL});
    s.push_back({"a move competes with a segment match: the segment's count wins, choices stay with positions",
                 SENTENCE_A + EN + SENTENCE_B + "Then the judge said -- and left the room at once.",
                 "Then the judge said -- and left the room at once." + SENTENCE_A + "--" + SENTENCE_B,
                 "Then the judge said " + EN + " and left the room at once." + SENTENCE_A + "--" + SENTENCE_B});
    s.push_back({"a moved run found by its contexts", SENTENCE_A + EN + SENTENCE_B + "Then the judge said == and left.",
                 "Then the judge said == and left." + SENTENCE_A + "--" + SENTENCE_B,
                 "Then the judge said " + EM + " and left." + SENTENCE_A + EN + SENTENCE_B});
    s.push_back({"a run of two occurrences lengthened is new", "a" + EN + "-b c" + EN + "-d", "a----b c---d",
                 "a" + EN + EN + "b c" + EN + "-d"});
    s.push_back({"a run of three quotes shortened is new", "x" + RSQ + RSQ + "y z" + RSQ + "'w", "x'''y z'''w",
                 "x" + RSQ + "'y z" + RSQ + "'w"});
    s.push_back({"a run of three quotes shortened, kept", "x" + RSQ + RSQ + "y z" + RSQ + "'w", "x'''y z'''w",
                 "x'''y z" + RSQ + "'w", true});
    s.push_back({"a run of several occurrences untouched keeps each choice", "p" + EN + "-" + EN + "q", "pp-----q",
                 "pp" + EN + "-" + EN + "q"});
    s.push_back({"contexts at the start and the end of the file", LDQ + "x" + RDQ, LDQ + std::string("x") + RDQ,
                 LDQ + "x" + RDQ});
    s.push_back({"runs at the start and the end with their contexts cut", EN + "x y" + RDQ, "--x y\"> z",
                 EN + "x y" + RDQ + " z"});
    s.push_back({"CRLF line ends change no choice", "a " + LDQ + "b" + RDQ + "\n" + EN + " c\n''x\n",
                 "a <\"b\">\r\n-- c\r\n''x\r\n", "a " + LDQ + "b" + RDQ + "\r\n" + EN + " c\r\n''x\r\n"});
    s.push_back({"an empty original", "", "x -- y <\"z\">", "x " + EN + " y " + LDQ + "z" + RDQ});
    s.push_back({"an empty edited copy", "a" + EN + "b", "", ""});
    s.push_back({"a binary edited copy", "a" + EN + "b", std::string("\0--\xFF\x80''\0", 8),
                 std::string("\0", 1) + EN + "\xFF\x80" + RSQ + std::string("\0", 1)});
    return s;
}

TEST(ReapplyMatching, SeamsWhereTheMatchingIsSubtle) {
    for (const Seam& seam : seams()) {
        SCOPED_TRACE(seam.what);
        const Reapplied r = both_text(seam.text, seam.edited, seam.keep);
        EXPECT_EQ(hex_of(r.text), hex_of(seam.expected));
        expect_well_formed(r, seam.edited, seam.keep);
    }
}

// Nine pairs in a row with full context are the fewest that fix one.
TEST(ReapplyMatching, ASnakeShorterThanNinePairsFixesNone) {
    for (int runs : {8, 9, 10}) {
        std::string text;
        for (int r = 0; r < runs; ++r)
            text += "w" + std::to_string(r * 7919) + "x" + (r % 2 == 0 ? EN : std::string("--")) + "y ";
        const Reapplied r = both_text(text, render_directly(text).ascii);
        EXPECT_EQ(r.text, text);
        EXPECT_EQ(r.outcome.fixed_pairs, static_cast<std::uint64_t>(std::max(0, runs - 8))) << runs << " runs";
        EXPECT_EQ(r.outcome.fixed_pairs + r.outcome.segment_pairs, static_cast<std::uint64_t>(runs));
    }
}

// The script is a shortest one: its distance is that of the skeletons'
// longest common subsequence, for skeletons of few kinds of run, where ties
// between the two steps are everywhere.
TEST(ReapplyMatching, TheScriptIsAShortestOne) {
    static const char* const kinds[] = {"--", "''", "<\""};
    std::mt19937_64 random(31);
    for (int round = 0; round < 300; ++round) {
        std::vector<int> x(below(random, 10)), y(below(random, 10));
        for (int& k : x)
            k = static_cast<int>(random() % 3);
        for (int& k : y)
            k = static_cast<int>(random() % 3);
        auto text_of = [](const std::vector<int>& skeleton) {
            std::string t;
            for (std::size_t r = 0; r < skeleton.size(); ++r)
                t += " w" + std::to_string(r) + "x" + kinds[skeleton[r]] + "y ";
            return t;
        };
        std::vector<std::vector<std::size_t>> common(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
        for (std::size_t i = x.size(); i-- > 0;)
            for (std::size_t j = y.size(); j-- > 0;)
                common[i][j] = x[i] == y[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        const Reapplied r = both_text(text_of(x), text_of(y));
        ASSERT_EQ(r.outcome.distance, x.size() + y.size() - 2 * common[0][0]) << "round " << round;
    }
}

// The script's limit: a distance of SCRIPT_MAX_DISTANCE still matches by
// order, one more matches by contexts only.
TEST(ReapplyMatching, TheScriptsDistanceLimit) {
    std::string original;
    for (int r = 0; r < 1000; ++r)
        original += "a" + EN + " ";
    for (int extra : {0, 1}) {
        std::string edited;
        for (int r = 0; r < 1000 + extra; ++r)
            edited += "a== ";
        const Reapplied r = both_text(original, edited);
        EXPECT_EQ(r.outcome.too_far, extra == 1);
        if (extra == 0) {
            EXPECT_EQ(r.outcome.distance, typo_reapply::SCRIPT_MAX_DISTANCE);
        }
        expect_well_formed(r, edited, false);
    }
    // Beyond it, moves still carry every run whose contexts are the same:
    // the two halves of a long text swapped.
    const std::string text = unique_prose(77, 200000);
    const Mapped m = map_rendering(text);
    std::size_t cut = m.ascii.find(".\n\n", m.ascii.size() / 2) + 3;
    const std::string swapped = m.ascii.substr(cut) + m.ascii.substr(0, cut);
    const Reapplied r = both_text(text, swapped);
    EXPECT_TRUE(r.outcome.too_far);
    EXPECT_EQ(r.outcome.fixed_pairs + r.outcome.segment_pairs, 0u);
    EXPECT_GT(r.outcome.moves, r.outcome.edited_runs * 9 / 10);
}

// ---- The properties -----------------------------------------------------------------------

TEST(ReapplyProperties, TheRenderingItselfGivesTheOriginal) {
    std::vector<std::string> texts = texts_of_every_kind();
    texts.push_back(prose_text(99, 1 << 20)); // novel-length
    for (const std::string& text : texts) {
        const PackedParts parts = pack_directly(text);
        const Reapplied r = text.size() > 100000 ? reapply(fast_match, parts, parts.ascii) : both(parts, parts.ascii);
        ASSERT_EQ(r.text, text);
        ASSERT_EQ(r.choices, parts.choice);
    }
}

TEST(ReapplyProperties, EditsOutsideRunsArePassedOnAndChangeNoChoice) {
    std::mt19937_64 random(2024);
    for (const std::string& text : texts_of_every_kind()) {
        const Mapped m = map_rendering(text);
        for (std::string_view alphabet : {std::string_view("abcXYZ.,"), std::string_view(" \n\t\r\r\n  ")}) {
            const Edited e = edit_outside_runs(m, random, 1 + static_cast<int>(random() % 30), alphabet);
            const Reapplied r = both_text(text, e.edited);
            ASSERT_EQ(hex_of(r.text), hex_of(e.expected)) << "from " << hex_of(text);
            ASSERT_EQ(r.choices, pack_directly(text).choice);
        }
    }
    // The whole of a novel re-wrapped, indented and given CRLF line ends:
    // every tenth white-space byte becomes a line end and an indentation.
    const std::string novel = prose_text(5, 1 << 19);
    auto rewrap = [](const std::string& s) {
        std::string out;
        std::size_t spaces = 0;
        for (char c : s) {
            const bool space = c == ' ' || c == '\n';
            out += !space ? std::string(1, c) : ++spaces % 10 == 0 ? std::string("\r\n  ") : std::string(" ");
        }
        return out;
    };
    const Reapplied r = reapply(fast_match, pack_directly(novel), rewrap(render_directly(novel).ascii));
    EXPECT_EQ(r.choices, pack_directly(novel).choice);
    EXPECT_EQ(r.text, rewrap(novel));
}

TEST(ReapplyProperties, DeletedRunsTakeJustTheirCharactersAndNewOnesTheDefault) {
    std::mt19937_64 random(7);
    for (std::size_t seed = 1; seed <= 12; ++seed) {
        const std::string text = unique_prose(seed, 1500 + 900 * seed);
        const Mapped m = map_rendering(text);
        const std::vector<TextRun> runs = text_runs(m.ascii);
        // Delete isolated whole occurrences, and type new digraphs elsewhere.
        std::string e = m.ascii, t = m.text;
        std::vector<TextRun> chosen;
        for (const TextRun& run : runs)
            if (run.length == 2 && random() % 4 == 0)
                chosen.push_back(run);
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
            const std::size_t p = it->start;
            if (p > 0 && p + 2 < e.size() && digraph(e[p - 1], e[p + 2]))
                continue;
            const bool character = static_cast<unsigned char>(t[m.text_at[p]]) == 0xE2;
            t.erase(m.text_at[p], character ? 3 : 2);
            e.erase(p, 2);
        }
        const Reapplied deleted = both_text(text, e);
        ASSERT_EQ(deleted.text, t) << "seed " << seed;

        // A new digraph between two words of the rendering: the default, and
        // every other run keeps its own choice.
        const bool keep = seed % 2 == 0;
        const std::size_t space = m.ascii.find(' ', m.ascii.size() / 2);
        std::string typed = m.ascii, typed_expected = m.text;
        typed.insert(space, " ==");
        typed_expected.insert(m.text_at[space], keep ? " ==" : " " + EM);
        const Reapplied added = both_text(text, typed, keep);
        expect_well_formed(added, typed, keep);
        EXPECT_EQ(added.text, typed_expected) << "seed " << seed;
    }
}

// Runs as long as a run's length field holds and longer (from 65535 bytes on
// their lengths are kept apart), en dashes and typed dashes mixed: each keeps
// its choices, in place and moved past the others, and where the piece of
// EDITED that holds one takes its runs from the rendering's.
TEST(ReapplyProperties, RunsPastTheirLengthFieldKeepTheirChoices) {
    std::mt19937_64 random(23);
    auto dashes = [&](std::size_t length) { // a text whose rendering is `length` dashes
        std::string t;
        for (std::size_t rendered = 0; rendered < length;) {
            const bool en = length - rendered >= 2 && random() % 2 == 0;
            t += en ? EN : "-";
            rendered += en ? 2 : 1;
        }
        return t;
    };
    std::vector<std::string> runs;
    for (const std::size_t length : {65533u, 65534u, 65535u, 65536u, 65537u, 131071u, 200001u})
        runs.push_back(dashes(length));
    auto text_of = [&](const std::vector<std::size_t>& order) { // 16 letters of its own on either side of a run
        std::string t;
        for (const std::size_t k : order) {
            const std::string letters(16, static_cast<char>('a' + k));
            t += letters + " " + runs[k] + " " + letters + "\n";
        }
        return t;
    };
    const std::string text = text_of({0, 1, 2, 3, 4, 5, 6});
    for (const std::vector<std::size_t>& order :
         {std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}, std::vector<std::size_t>{0, 6, 1, 2, 3, 4, 5},
          std::vector<std::size_t>{4, 5, 6, 2, 0, 1, 3}}) {
        const std::string expected = text_of(order);
        const Reapplied r = both_text(text, render_directly(expected).ascii);
        EXPECT_EQ(r.text, expected) << "order " << order[0] << order[1] << order[2];
    }
    // Inside the second of the pieces that the scan reads at a time, prose
    // around it: the piece, the same in EDITED, takes the rendering's runs.
    for (const std::size_t length : {65534u, 65535u, 65536u}) {
        const std::string lone =
            prose_text(5, 150000) + "\n" + dashes(length) + "\n" + prose_text(6, 150000 + length % 7);
        EXPECT_EQ(both_text(lone, render_directly(lone).ascii).text, lone) << "length " << length;
    }
    // Two of them, of lengths of their own, each in pieces that take the
    // rendering's runs: each keeps its own length.
    const std::string two = prose_text(7, 150000) + "\n" + dashes(65536) + "\n" + prose_text(8, 180000) + "\n" +
                            dashes(70001) + "\n" + prose_text(9, 150000);
    EXPECT_EQ(both_text(two, render_directly(two).ascii).text, two);
}

// Step 4 leaves no edited run unmatched while an unmatched original run with
// equal bytes and full context is left; every pair joins equal runs.
TEST(ReapplyProperties, MovedBlocksAreFoundByTheirContexts) {
    std::mt19937_64 random(11);
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        const std::string text = unique_prose(seed, 20000);
        const Mapped m = map_rendering(text);
        std::string e = m.ascii, t = m.text;
        for (int moves = 0; moves < 5; ++moves) {
            // A paragraph moved to the start of another.
            const std::size_t from = e.find(".\n\n", below(random, e.size()));
            const std::size_t to = e.find(".\n\n", from + 3);
            if (from == std::string::npos || to == std::string::npos)
                continue;
            const std::string block = e.substr(from + 3, to - from);
            e.erase(from + 3, block.size());
            const std::size_t place = e.find(".\n\n", below(random, e.size()));
            if (place != std::string::npos)
                e.insert(place + 3, block);
        }
        const PackedParts parts = pack_directly(text);
        const Reapplied r = both(parts, e);
        expect_well_formed(r, e, false);
        const std::vector<TextRun> a_runs = text_runs(parts.ascii), e_runs = text_runs(e);
        std::vector<bool> taken(a_runs.size());
        for (std::size_t j = 0; j < e_runs.size(); ++j)
            if (r.origin[j] >= 0) {
                taken[static_cast<std::size_t>(r.origin[j])] = true;
                EXPECT_EQ(parts.ascii.substr(a_runs[static_cast<std::size_t>(r.origin[j])].start,
                                             a_runs[static_cast<std::size_t>(r.origin[j])].length),
                          e.substr(e_runs[j].start, e_runs[j].length));
            }
        // No edited run is left unmatched while an unmatched original run
        // with its bytes and contexts is left.
        for (std::size_t j = 0; j < e_runs.size(); ++j) {
            if (r.origin[j] != -1)
                continue;
            for (std::size_t i = 0; i < a_runs.size(); ++i)
                ASSERT_FALSE(!taken[i] && same_run_and_contexts(parts.ascii, a_runs[i], e, e_runs[j]))
                    << "seed " << seed << ": edited run " << j << " could take original run " << i;
        }
    }
}

// Runs with more white space before and after them than any buffer's
// margin, and words beyond it that the edit changes here and there: their
// contexts reach past the bytes a buffer holds around them.
std::pair<std::string, std::string> wide_spaced_runs(std::size_t runs) {
    std::string text, edited;
    for (std::size_t k = 0; k < runs; ++k) {
        const std::string word = "w" + std::to_string(k % 7);
        const std::string blank = std::string(700 + k % 5 * 300, k % 3 == 0 ? '\n' : ' ');
        text += word + blank + "--" + blank;
        edited += (k % 23 == 5 ? "v" + word : word) + blank + "--" + blank;
    }
    return {text, edited};
}

// Runs amid wide white space, two of them next to the ends of every other
// 128 KiB piece where the scans' pieces end: one just past its start, whose
// left context reaches back over the white space to a word before it, one
// just before its end, whose right context reaches a word after it. EDITED
// changes just those words, so that the contexts of runs in an unedited
// piece differ beyond its margins. `beside` follows the first of the two
// runs and comes before the second (letters there: their contexts on that
// side lie close by, on the other not).
std::pair<std::string, std::string> edited_across_piece_ends(std::size_t size, const std::string& beside = "") {
    constexpr std::size_t PIECE = std::size_t{1} << 17;
    std::string text;
    std::vector<std::size_t> words;
    auto fill_to = [&](std::size_t end) {
        for (std::size_t k = 0; text.size() + 40 < end; ++k)
            text += "u" + std::to_string(k % 9) + std::string(20, ' ') + "-- ";
        text += std::string(end - text.size(), ' ');
    };
    for (std::size_t b = PIECE; b + 2 * PIECE < size; b += 2 * PIECE) {
        fill_to(b - 900);
        words.push_back(text.size());
        text += "w1";
        text += std::string(b + 100 - text.size(), '\n'); // the run begins 100 bytes into the piece
        text += "--" + beside;
        fill_to(b + PIECE - 100 - 2 - beside.size());
        text += beside + "--" + std::string(900, ' '); // it ends 100 bytes before the piece's end
        words.push_back(text.size());
        text += "w2 ";
    }
    fill_to(size);
    std::string edited = text;
    for (std::size_t word : words)
        edited[word] = 'v';
    return {text, edited};
}

// A few edits to a long text, each next to one of the 128 KiB boundaries
// where the scans' pieces end, with unedited pieces between them: a dash
// typed or taken away, a digraph typed, bytes deleted, and 777 bytes
// inserted, which moves the rest against the rendering's pieces. Each lies
// where it is in EDITED, as the edits before it leave the text.
std::string edit_at_piece_ends(std::string text) {
    constexpr std::size_t PIECE = std::size_t{1} << 17;
    const std::size_t offsets[] = {0, 1, 40, 250, 300, PIECE - 260, PIECE - 17, PIECE - 1};
    for (std::size_t k = 1; (3 * k + 1) * PIECE < text.size(); ++k) {
        const std::size_t at = (3 * k - 1) * PIECE + offsets[(k - 1) % std::size(offsets)];
        switch ((k - 1) % 4) {
        case 0:
            text[at] = text[at] == '-' ? 'x' : '-';
            break;
        case 1:
            text.insert(at, "--");
            break;
        case 2:
            text.erase(at, 1 + k % 5);
            break;
        default:
            text.insert(at, std::string(777, 'z'));
        }
    }
    return text;
}

TEST(ReapplyProperties, FastAndReferenceAgreeOnAnyEdit) {
    std::mt19937_64 random(99);
    for (const std::string& text : texts_of_every_kind())
        for (int round = 0; round < 3; ++round) {
            const std::string edited = edit_anyhow(render_directly(text).ascii, random, 1 + round * 7);
            for (bool keep : {false, true}) {
                const Reapplied r = both_text(text, edited, keep);
                expect_well_formed(r, edited, keep);
            }
        }
    // Long texts with a few edits, most of their pieces unedited.
    for (const std::string& text : {prose_text(8, 1200000), dense_text(8, 1000000)}) {
        const std::string edited = edit_at_piece_ends(render_directly(text).ascii);
        expect_well_formed(both_text(text, edited), edited, false);
    }
    // Runs of every length up to 12, one after another, so that runs cross the
    // pieces' ends at every offset.
    std::string dashes;
    for (std::size_t k = 0; dashes.size() < 1500000; ++k)
        dashes += std::string(2 + k % 11, k % 3 == 0 ? '=' : '-') + (k % 5 == 0 ? " " : "a");
    const std::string dashes_edited = edit_at_piece_ends(dashes);
    expect_well_formed(both_text(dashes, dashes_edited), dashes_edited, false);
    for (const std::string beside : {"", "abcdefghijklmnopqrstuvwxyzABCDEFGH"}) {
        const auto [spaced_text, spaced_edited] = edited_across_piece_ends(1500000, beside);
        expect_well_formed(both_text(spaced_text, spaced_edited), spaced_edited, false);
    }
    // Unrelated and random edited copies, and an empty original.
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        const std::string other = dense_text(seed + 100, 2000);
        expect_well_formed(both_text(prose_text(seed, 3000), other), other, false);
        expect_well_formed(both_text("", other), other, false);
    }
}

// Twenty runs in one snake, each between 40 letters of its own; the middle
// one has `window` on one side, and beyond it the byte `beyond`.
std::string middle_run_text(const std::string& window, bool right, char beyond, const std::string& dash) {
    std::string text;
    auto filler = [&](std::size_t k) {
        for (std::size_t t = 0; t < 40; ++t)
            text += static_cast<char>('a' + (k * 7 + t * 3) % 26);
    };
    for (std::size_t k = 0; k < 20; ++k) {
        filler(k);
        if (k == 10 && !right)
            text += std::string(1, beyond) + window;
        text += dash;
        if (k == 10 && right)
            text += std::string(window.rbegin(), window.rend()) + beyond;
    }
    filler(20);
    return text;
}

// The fixed pairs where the middle run's context differs just beyond
// `window`: all twenty pairs full, the twelve with four on each side are
// fixed; the middle one not full, three.
std::uint64_t fixed_beside(const std::string& window, bool right) {
    return both_text(middle_run_text(window, right, 'x', EN), middle_run_text(window, right, 'y', "--"))
        .outcome.fixed_pairs;
}

const char SPACES[] = {'\t', '\n', '\v', '\f', '\r', ' '};

// White space of every kind beside a run: where two of its bytes stand in a
// row anywhere within the 16 raw bytes on a side, the normalised context
// reaches one byte further, so a difference there decides against full
// context; where the 16 raw bytes hold single ones, it does not.
TEST(ReapplyMatching, WhiteSpaceOfEveryKindBesideARun) {
    for (const char space : SPACES)
        for (std::size_t at = 0; at + 1 < 16; ++at)
            for (const bool right : {false, true})
                for (const bool doubled : {false, true}) {
                    std::string window = "ABCDEFGHIJKLMNOP"; // the 16 raw bytes, from the far end
                    window[at] = space;
                    window[at + 1] = doubled ? space : 'k';
                    EXPECT_EQ(fixed_beside(window, right), doubled ? 3u : 12u)
                        << "white space " << int{space} << " at " << at << (right ? " on the right" : " on the left")
                        << (doubled ? ", doubled" : "");
                }
}

// The 32 raw bytes on a side of a run with white space in a row: where they
// hold 16 normalised bytes or more (a stretch of 17 white-space bytes at
// most), the context lies in them and a difference beyond them does not
// count; with fewer, it does.
TEST(ReapplyMatching, ContextsWithinTheirThirtyTwoRawBytes) {
    for (const char space : SPACES)
        for (const std::size_t count : {2u, 3u, 16u, 17u, 18u, 31u})
            for (const std::size_t at : {std::size_t{0}, (32 - count) / 2, 32 - count})
                for (const bool right : {false, true}) {
                    std::string window = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"; // from the far end
                    window.replace(at, count, count, space);
                    EXPECT_EQ(fixed_beside(window, right), 33 - count >= 16 ? 12u : 3u)
                        << count << " white-space bytes " << int{space} << " at " << at
                        << (right ? " on the right" : " on the left");
                }
}

// The fast matching reading the rendering and EDITED from files (where it
// reads them a piece at a time and copies the runs of equal pieces), each
// past the start of its file: C' and the outcome.
Reapplied fast_from_files(TempDir& dir, const PackedParts& parts, std::string_view edited) {
    const std::string junk = "0123456789";
    write_file(dir.file("a"), junk + parts.ascii);
    write_file(dir.file("e"), junk + junk + std::string(edited));
    const int a_fd = open(dir.file("a").c_str(), O_RDONLY);
    const int e_fd = open(dir.file("e").c_str(), O_RDONLY);
    EXPECT_GE(a_fd, 0);
    EXPECT_GE(e_fd, 0);
    auto bytes = [](std::string_view v) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
    };
    typo_reapply::ReapplyInput input{bytes(parts.ascii), bytes(parts.choice), bytes(edited), false};
    input.original_fd = a_fd;
    input.original_offset = junk.size();
    input.edited_fd = e_fd;
    input.edited_offset = 2 * junk.size();
    Reapplied r;
    r.outcome = fast_match(input);
    r.choices.assign(static_cast<std::size_t>(r.outcome.edited_occurrences), '?');
    for (std::uint64_t got = 0; got < r.choices.size();) {
        const std::uint32_t n =
            typo_reapply::choice_entries(reinterpret_cast<std::uint8_t*>(r.choices.data()) + got, 65536);
        EXPECT_GT(n, 0u);
        if (n == 0)
            break;
        got += n;
    }
    close(a_fd);
    close(e_fd);
    EXPECT_EQ(r.outcome.read_error, 0);
    return r;
}

// Read from files, through buffers and a few cached pages, the matching is
// the same as on the texts in memory.
TEST(ReapplyProperties, FromFilesAsFromMemory) {
    TempDir dir;
    std::mt19937_64 random(17);
    for (std::size_t seed = 1; seed <= 7; ++seed) {
        const auto [wide_text, wide_edited] = wide_spaced_runs(400);
        const std::string text = seed == 5                    ? wide_text
                                 : seed == 6                  ? prose_text(seed, 4000000)
                                 : seed == 7 || seed % 2 == 0 ? dense_text(seed, seed == 7 ? 3000000 : 300000)
                                                              : prose_text(seed, 600000);
        const PackedParts parts = pack_directly(text);
        const std::string edited = seed == 5   ? wide_edited
                                   : seed >= 6 ? edit_at_piece_ends(parts.ascii)
                                               : edit_anyhow(parts.ascii, random, 30);
        const Reapplied memory = reapply(fast_match, parts, edited);
        const Reapplied files = fast_from_files(dir, parts, edited);
        EXPECT_EQ(files.choices, memory.choices) << "seed " << seed;
        EXPECT_EQ(files.outcome.fixed_pairs, memory.outcome.fixed_pairs);
        EXPECT_EQ(files.outcome.moves, memory.outcome.moves);
    }
}

// Runs deleted and inserted between pieces of EDITED that are the
// rendering's byte for byte, whose runs are then the rendering's where the
// files are read a piece at a time: the script over them is the shortest
// one, as anywhere, on the diagonal of the copies and beside it.
TEST(ReapplyProperties, EditsBetweenCopiedPiecesGiveTheShortestScript) {
    TempDir dir;
    const std::string text = prose_text(17, 3000000);
    const std::string rendering = render_directly(text).ascii;
    const std::vector<TextRun> runs = text_runs(rendering);
    auto run_near = [&](std::size_t at) {
        return *std::find_if(runs.begin(), runs.end(), [&](const TextRun& r) { return r.start >= at; });
    };
    struct Edit {
        std::size_t at;
        bool deleted; // the run there, else one typed before it
    };
    const std::vector<std::vector<Edit>> cases = {
        {{500000, true}, {2000000, false}},
        {{500000, false}, {2000000, true}},
        {{400000, true}, {1200000, true}, {2600000, false}},
        {{400000, false}, {401000, true}, {2600000, false}},
    };
    for (const std::vector<Edit>& edits : cases) {
        std::string edited = rendering;
        for (auto e = edits.rbegin(); e != edits.rend(); ++e) { // from the end, so that the offsets hold
            const TextRun r = run_near(e->at);
            if (e->deleted)
                edited.erase(r.start, r.length);
            else
                edited.insert(r.start, " -- ");
        }
        const Reapplied r = both_text(text, edited);
        EXPECT_EQ(r.outcome.distance, edits.size()) << "edits from " << edits[0].at;
        const Reapplied files = fast_from_files(dir, pack_directly(text), edited);
        EXPECT_EQ(files.outcome.distance, edits.size()) << "edits from " << edits[0].at;
        EXPECT_EQ(files.choices, r.choices) << "edits from " << edits[0].at;
        EXPECT_EQ(files.outcome.fixed_pairs, r.outcome.fixed_pairs);
    }
}

// The stretches of EDITED that the matching gives as the rendering's bytes
// are those bytes, walked in steps of every size; they and the stretches
// between them cover EDITED to its end. The rendering itself, long enough,
// is mostly such stretches.
TEST(ReapplyProperties, TheStretchesGivenAsTheRenderingsAreItsBytes) {
    std::mt19937_64 random(23);
    const std::string novel = prose_text(4, 1500000);
    const std::string dense = dense_text(8, 900000);
    // A byte changed in every third 128 KiB piece, a little way into it, so
    // that pieces given as the rendering's end shortly before an edit.
    auto into_pieces = [](std::string text) {
        constexpr std::size_t PIECE = std::size_t{1} << 17;
        for (std::size_t k = 1; (3 * k + 1) * PIECE < text.size(); ++k)
            text[3 * k * PIECE + 700 + k * 9000] = 'Q';
        return text;
    };
    struct Case {
        const std::string* text;
        int edits; // -1: at the ends of the scans' pieces, -2: into them
    };
    for (const Case c :
         {Case{&novel, 0}, Case{&novel, -1}, Case{&novel, -2}, Case{&novel, 25}, Case{&dense, -2}, Case{&dense, 40}}) {
        const PackedParts parts = pack_directly(*c.text);
        const std::string& ascii = parts.ascii;
        const std::string edited = c.edits == 0    ? ascii
                                   : c.edits == -1 ? edit_at_piece_ends(ascii)
                                   : c.edits == -2 ? into_pieces(ascii)
                                                   : edit_anyhow(ascii, random, c.edits);
        reapply(fast_match, parts, edited);
        std::uint64_t position = 0, same_bytes = 0;
        while (position < edited.size()) {
            bool same = false;
            std::uint64_t original = 0;
            const std::uint64_t count = typo_reapply::same_in_original(position, &same, &original);
            ASSERT_GT(count, 0u) << position;
            ASSERT_LE(position + count, edited.size());
            const std::uint64_t step = std::min<std::uint64_t>(count, 1 + random() % 70000);
            if (same) {
                ASSERT_LE(original + step, ascii.size());
                ASSERT_TRUE(edited.compare(static_cast<std::size_t>(position), static_cast<std::size_t>(step), ascii,
                                           static_cast<std::size_t>(original), static_cast<std::size_t>(step)) == 0)
                    << "at " << position << " from " << original << ", " << step << " bytes";
                same_bytes += step;
            }
            position += step;
        }
        bool same = true;
        std::uint64_t original = 0;
        EXPECT_EQ(typo_reapply::same_in_original(position, &same, &original), 0u);
        EXPECT_FALSE(same);
        if (c.edits == 0) {
            EXPECT_GT(same_bytes, edited.size() / 2);
        }
    }
}

// The logs come out the same whatever the windows they are taken in.
TEST(ReapplyProperties, TheServedLogsDoNotDependOnTheirWindows) {
    const std::string text = dense_text(3, 200000);
    std::mt19937_64 random(5);
    const std::string edited = edit_anyhow(render_directly(text).ascii, random, 20);
    const PackedParts parts = pack_directly(text);
    const Reapplied whole = reapply(fast_match, parts, edited);
    for (std::uint32_t room : {1u, 2u, 63u, 64u, 65u, 4095u, 65535u}) {
        const Reapplied r = reapply(fast_match, parts, edited, false, room);
        ASSERT_EQ(r.choices, whole.choices) << room;
        ASSERT_EQ(r.backward, whole.backward) << room;
    }
}

// A file's size or a count becomes a memory size only where the address space
// holds it: on 32 bits nothing past 4 GiB - 1, never a shortened length.
TEST(ReapplyMemory, OnlyWhatFitsTheAddressSpaceBecomesAMemorySize) {
    struct Limit {
        std::uint64_t count;
        bool fits_32_bits;
    };
    const Limit limits[] = {
        {0, true},
        {1, true},
        {0xFFFFFFFFu, true},
        {std::uint64_t{1} << 32, false},
        {(std::uint64_t{1} << 32) + 1, false},
        {(std::uint64_t{1} << 32) + 0xFFFFFFFFu, false},
        {~std::uint64_t{0}, false},
    };
    const bool wide = sizeof(std::size_t) == sizeof(std::uint64_t);
    for (const Limit& limit : limits) {
        std::size_t length = 12345;
        const bool fits = typo_reapply::fits_memory(limit.count, length);
        EXPECT_EQ(fits, wide || limit.fits_32_bits) << limit.count;
        EXPECT_EQ(length, fits ? limit.count : 12345u) << limit.count;
        if (fits) {
            EXPECT_EQ(typo_reapply::memory_length(limit.count), limit.count);
        }
    }
}

} // namespace
