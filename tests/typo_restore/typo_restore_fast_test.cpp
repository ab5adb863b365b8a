// The fast bodies of typo-restore held to the step-by-step body, byte for
// byte: generated texts with the backward logs that digraph-log writes for
// them, random logs of any bytes and lengths, and window plans from one byte
// up, with the windows of the three inputs lined up or not. Besides the
// output, the pieces in which it is written and the refill requests of
// every input must be the same: no input is read further than the
// step-by-step body reads it.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "digraph_log/digraph_log.h"
#include "memory_driver/memory_driver.h"
#include "support/texts.h"
#include "typo_restore/typo_restore.h"

namespace {

struct Inputs {
    std::string text;
    std::string backward;
    std::string choice;
};

// Every kind of plan, for inputs of a few KiB.
const WindowPlan small_plans[] = {
    WindowPlan{},
    WindowPlan{{1}, 1},
    WindowPlan{{1}, STREAM_BUFFER_SIZE},
    WindowPlan{{STREAM_BUFFER_SIZE}, 1},
    WindowPlan{{2, 1, 3}, 2},
    WindowPlan{{63, 64, 65}, 100},
    WindowPlan{{200, 7}, 4096},
    // Windows of the text and the backward log that do not line up.
    WindowPlan{{STREAM_BUFFER_SIZE}, 3, {{64}, {1}, {5}}},
    WindowPlan{{STREAM_BUFFER_SIZE}, STREAM_BUFFER_SIZE, {{1}, {64}, {1}}},
    WindowPlan{{STREAM_BUFFER_SIZE}, 7, {{7, 100}, {13}, {2}}},
    WindowPlan{{STREAM_BUFFER_SIZE}, 1, {{3}, {STREAM_BUFFER_SIZE}, {1}}},
};

// Plans with windows large enough for inputs of a few hundred KiB.
const WindowPlan large_plans[] = {
    WindowPlan{},
    WindowPlan{{STREAM_BUFFER_SIZE}, 1000},
    WindowPlan{{4095, 4097}, 65535},
    WindowPlan{{STREAM_BUFFER_SIZE}, STREAM_BUFFER_SIZE, {{STREAM_BUFFER_SIZE}, {4096, 100}, {STREAM_BUFFER_SIZE}}},
    WindowPlan{{STREAM_BUFFER_SIZE}, 4096, {{1000}, {STREAM_BUFFER_SIZE}, {64}}},
};

// Refill requests per input, in channel order IN1, IN2, IN3.
std::array<int, 3> refills(const MemoryRun& run) {
    std::array<int, 3> counts{};
    for (int code : run.codes) {
        if (code == CHANNEL_IN1)
            ++counts[0];
        else if (code == CHANNEL_IN2)
            ++counts[1];
        else if (code == CHANNEL_IN3)
            ++counts[2];
    }
    return counts;
}

std::size_t first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

void expect_like_reference(const Inputs& in, const WindowPlan& plan, const std::string& what) {
    const std::vector<std::string_view> inputs{in.text, in.backward, in.choice};
    const MemoryRun expected = run_body(typo_restore::reference_body, inputs, plan);
    for (const body_lists::NamedBody& body : body_lists::fast_bodies(typo_restore::bodies())) {
        const MemoryRun run = run_body(body.body, inputs, plan);
        const std::string where =
            std::string(body.name) + ", " + what + ", output window " + std::to_string(plan.output_window);
        // No diff of a whole text on failure: the first byte that differs.
        ASSERT_TRUE(run.output == expected.output)
            << where << ": sizes " << run.output.size() << " and " << expected.output.size() << ", first difference at "
            << first_difference(run.output, expected.output);
        EXPECT_EQ(run.pieces, expected.pieces) << where;
        EXPECT_EQ(refills(run), refills(expected)) << where;
        EXPECT_EQ(run.codes.back(), YIELD_DONE) << where;
    }
}

std::string backward_log_of(const std::string& text) { return run_body(digraph_log::filter_body, {text}).output; }

struct LogMaker {
    std::mt19937 random;

    explicit LogMaker(std::uint32_t seed) : random(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : random() % n; }

    // Entries drawn from `alphabet`: mostly the needed number, sometimes a
    // few more or fewer, now and then far too few or none.
    std::string entries(std::string_view alphabet, std::size_t needed) {
        std::size_t length = needed;
        switch (below(6)) {
        case 0:
            length = below(needed + 1);
            break;
        case 1:
            length = needed + 1 + below(3);
            break;
        case 2:
            length = needed - std::min<std::size_t>(needed, 1 + below(3));
            break;
        default:
            break;
        }
        std::string log;
        for (std::size_t i = 0; i < length; ++i)
            log.push_back(alphabet[below(alphabet.size())]);
        return log;
    }

    // Now and then an entry that is neither '0' nor '1', or a '1' turned '0'.
    // 0xB1 and 0x30 differ from '1' in one bit only.
    void spoil(std::string& log) {
        static constexpr char odd[] = {'0', 'x', '\0', '\xff', '\xb1', '\x30', '2'};
        const std::size_t spoiled = below(4) == 0 ? below(log.size() / 8 + 2) : 0;
        for (std::size_t k = 0; k < spoiled && !log.empty(); ++k)
            log[below(log.size())] = odd[below(std::size(odd))];
    }
};

std::size_t ones_in(const std::string& log, std::size_t positions) {
    std::size_t ones = 0;
    for (std::size_t i = 0; i < log.size() && i < positions; ++i)
        ones += log[i] == '1';
    return ones;
}

TEST(TypoRestoreFast, GeneratedTextsWithTheirBackwardLogs) {
    LogMaker logs(8);
    std::uint64_t seed = 1;
    for (std::size_t size : {1u, 2u, 3u, 17u, 63u, 64u, 65u, 127u, 128u, 129u, 200u, 1000u, 3000u}) {
        for (int variant = 0; variant < 6; ++variant, ++seed) {
            Inputs in{dense_text(seed, size), "", ""};
            in.backward = backward_log_of(in.text);
            logs.spoil(in.backward);
            in.choice = logs.entries("1110", ones_in(in.backward, size));
            logs.spoil(in.choice);
            for (const WindowPlan& plan : small_plans)
                expect_like_reference(in, plan, "dense text " + std::to_string(seed) + " of " + std::to_string(size));
        }
    }
}

TEST(TypoRestoreFast, RandomLogsOfAnyBytesAndLengths) {
    LogMaker logs(17);
    for (int round = 0; round < 120; ++round) {
        const std::size_t size = logs.below(4) == 0 ? 1000 + logs.below(3000) : logs.below(200);
        Inputs in{dense_text(1000 + static_cast<std::uint64_t>(round), size), "", ""};
        in.backward = logs.entries("1111110000x\xff\xb1", size);
        in.choice = logs.entries("111110000y\xff\xb1", ones_in(in.backward, size));
        for (const WindowPlan& plan : small_plans)
            expect_like_reference(in, plan, "round " + std::to_string(round));
    }
}

// Prose-like text: long stretches with no digraph at all, and now and then
// one of the six, chosen or not, and runs of hyphens.
Inputs prose(std::uint32_t seed, std::size_t size) {
    static constexpr std::string_view words[] = {"the ",      "quick ",  "letter ", "said ", "and\n", "-- ",
                                                 "<\"so\"> ", "``it'' ", "x==y ",   "--- ",  "a-b "};
    std::mt19937 random(seed);
    Inputs in;
    while (in.text.size() < size) {
        const std::size_t k = random() % 40;
        in.text += words[k < std::size(words) ? k : random() % 5];
    }
    in.backward = backward_log_of(in.text);
    for (std::size_t i = 0; i < in.backward.size(); ++i)
        if (in.backward[i] == '1')
            in.choice.push_back(random() % 4 == 0 ? '0' : '1');
    return in;
}

TEST(TypoRestoreFast, LongProseAcrossManyWindows) {
    Inputs in = prose(3, 300000);
    for (const WindowPlan& plan : large_plans)
        expect_like_reference(in, plan, "prose");
    // The backward log ends in the middle of the text and of a window; the
    // choice log ends early.
    in.backward.resize(100001);
    in.choice.resize(in.choice.size() / 3);
    for (const WindowPlan& plan : large_plans)
        expect_like_reference(in, plan, "prose with short logs");
}

TEST(TypoRestoreFast, DigraphAcrossEveryWindowBoundary) {
    // A chosen digraph at every offset around the ends of one-, 64- and
    // 65536-byte spans: its two bytes fall into different windows of the
    // text, of the backward log, or both.
    for (std::size_t boundary : {std::size_t{64}, std::size_t{128}, std::size_t{STREAM_BUFFER_SIZE}}) {
        for (std::size_t at = boundary - 3; at <= boundary + 1; ++at) {
            Inputs in{std::string(boundary + 70, 'a'), std::string(boundary + 70, '0'), "1"};
            in.text.replace(at, 3, "---");
            in.backward.replace(at, 3, "110");
            in.choice = at % 2 == 0 ? "11" : "01";
            for (const WindowPlan& plan : {WindowPlan{}, WindowPlan{{64}, 1}, WindowPlan{{1}, 64}})
                expect_like_reference(in, plan, "digraph at " + std::to_string(at));
        }
    }
}

// Blocks of 64 positions of each kind that a fast body may restore by
// stores alone or not: none, one or a few chosen digraphs anywhere in the
// block, the last place among them; marks that are not chosen, or chosen on
// bytes that are no digraph; digraphs side by side; more than a few. Each
// kind fills runs of blocks one after another and is mixed with the others,
// and output windows of many sizes end such runs at every place.
struct Placed {
    int at;                 // position in the block
    std::string_view bytes; // written there
    char mark;              // the backward log's entry at `at`
    char choice;            // the choice entry, where the mark is '1'
};

struct BlockKind {
    std::string_view name;
    std::vector<Placed> placed;
};

std::vector<Placed> digraphs_at(std::initializer_list<int> places, std::string_view digraph = "--") {
    std::vector<Placed> placed;
    for (int at : places)
        placed.push_back({at, digraph, '1', '1'});
    return placed;
}

std::vector<Placed> every_other_digraph(int count, int from) {
    std::vector<Placed> placed;
    for (int k = 0; k < count; ++k)
        placed.push_back({from + 2 * k, k % 2 == 0 ? "<\"" : "''", '1', '1'});
    return placed;
}

// The bytes at `at`, with a mark on every one of them, most chosen.
std::vector<Placed> marks_on_every_byte(int at, std::string_view bytes) {
    std::vector<Placed> placed{{at, bytes, '1', '1'}};
    for (int i = 1; i < static_cast<int>(bytes.size()); ++i)
        placed.push_back({at + i, "", '1', i % 3 == 0 ? '0' : '1'});
    return placed;
}

const std::vector<BlockKind>& block_kinds() {
    static const std::vector<BlockKind> kinds = {
        {"none", {}},
        {"one at 0", digraphs_at({0})},
        {"one at 1", digraphs_at({1}, "\">")},
        {"one at 31", digraphs_at({31}, "==")},
        {"one at 32", digraphs_at({32}, "``")},
        {"one at 62", digraphs_at({62})},
        {"one at 63", digraphs_at({63})},
        {"one not chosen", {{20, "--", '1', '0'}}},
        {"one chosen on no digraph", {{20, "ab", '1', '1'}}},
        {"one chosen on half a digraph", {{20, "-x", '1', '1'}}},
        {"one chosen, one not", {{5, "==", '1', '1'}, {40, "--", '1', '0'}}},
        {"two", digraphs_at({3, 50})},
        {"two side by side", {{10, "---", '1', '1'}, {11, "", '1', '1'}}},
        {"two, the last at 63", digraphs_at({20, 63})},
        {"eight", every_other_digraph(8, 30)},
        {"nine", every_other_digraph(9, 30)},
        {"thirty-two", every_other_digraph(32, 0)},
        {"a mark on every byte", marks_on_every_byte(40, "<\"-a\">--==''``-")},
    };
    return kinds;
}

// The blocks given by `kinds` in turn, each kind's placings at its block;
// a placing that would overlap one before it is left out.
Inputs blocks_of_kinds(const std::vector<std::size_t>& kinds) {
    const std::size_t size = kinds.size() * 64 + 2;
    std::string text(size, 'a');
    std::string marks(size, '0');
    std::vector<char> choices(size, 0);
    std::vector<bool> used(size, false);
    for (std::size_t block = 0; block < kinds.size(); ++block) {
        for (const Placed& p : block_kinds()[kinds[block]].placed) {
            const std::size_t at = block * 64 + static_cast<std::size_t>(p.at);
            bool free = at + p.bytes.size() <= size;
            for (std::size_t i = 0; free && i < p.bytes.size(); ++i)
                free = !used[at + i];
            if (!free)
                continue;
            for (std::size_t i = 0; i < p.bytes.size(); ++i) {
                text[at + i] = p.bytes[i];
                used[at + i] = true;
            }
            marks[at] = p.mark;
            choices[at] = p.choice;
        }
    }
    Inputs in{text, marks, ""};
    for (std::size_t i = 0; i < size; ++i)
        if (marks[i] == '1')
            in.choice.push_back(choices[i]);
    return in;
}

TEST(TypoRestoreFast, BlocksOfEveryKindInRunsAndMixed) {
    const std::size_t kind_count = block_kinds().size();
    std::vector<std::size_t> kinds;
    for (std::size_t k = 0; k < kind_count; ++k)
        kinds.insert(kinds.end(), 40, k); // runs of one kind
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i)
        kinds.push_back(random() % kind_count); // mixed
    const Inputs in = blocks_of_kinds(kinds);
    std::vector<WindowPlan> plans = {WindowPlan{},
                                     WindowPlan{{STREAM_BUFFER_SIZE}, 4096, {{1000}, {STREAM_BUFFER_SIZE}, {64}}}};
    // Output windows from too small for one block restored by stores to a
    // few blocks' worth: a run of such blocks ends at every place.
    for (std::uint32_t window = 100; window < 400; window += 7)
        plans.push_back(WindowPlan{{STREAM_BUFFER_SIZE}, window});
    for (const WindowPlan& plan : plans)
        expect_like_reference(in, plan, "blocks of every kind");
}

} // namespace
