// The bodies of typo-pack and typo-unpack, every one of them, held to the
// chain of single steps under window plans that cut the texts everywhere.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "memory_driver/memory_driver.h"
#include "support/packing_oracle.h"
#include "support/texts.h"
#include "typo_pack/typo_pack.h"
#include "typo_unpack/typo_unpack.h"

namespace {

using body_lists::NamedBody;

struct Text {
    std::string what;
    std::string bytes;
};

// The rendering table, the overlaps of a character's digraph with typed
// digraph bytes on either side, dense texts around the block and window
// sizes, prose, and bytes of every value.
const std::vector<Text>& texts() {
    static const std::vector<Text> all = [] {
        std::vector<Text> texts;
        for (const RenderingCase& c : rendering_cases())
            texts.push_back({c.what, c.text});
        const char* overlaps[] = {"-\xE2\x80\x93",
                                  "\xE2\x80\x93-",
                                  "<\xE2\x80\x9D",
                                  "\xE2\x80\x9C>",
                                  "\xE2\x80\x93\xE2\x80\x93",
                                  "\"\xE2\x80\x9D>",
                                  "\xE2\x80\x9C\xE2\x80\x9D",
                                  "---",
                                  "<\">",
                                  "\xE2\x80",
                                  "\xE2"};
        for (const char* overlap : overlaps)
            texts.push_back({"overlap", overlap});
        for (std::size_t size : generated_sizes())
            texts.push_back({"dense, " + std::to_string(size) + " bytes", dense_text(size * 7 + 1, size)});
        texts.push_back({"dense digraph bytes", dense_text(5, 70000)});
        texts.push_back({"prose", prose_text(3, 150000)});
        std::string binary;
        std::mt19937 random(99);
        for (int i = 0; i < 5000; ++i)
            binary.push_back(static_cast<char>(random()));
        texts.push_back({"binary", binary});
        return texts;
    }();
    return all;
}

// The splitting plans, each with a window for the choice log of its own size.
std::vector<WindowPlan> pack_plans() {
    std::vector<WindowPlan> plans = splitting_plans();
    const std::uint32_t choice_windows[] = {STREAM_BUFFER_SIZE, 1, 7, 4096};
    for (std::size_t i = 0; i < plans.size(); ++i)
        plans[i].second_output_window = choice_windows[i % std::size(choice_windows)];
    return plans;
}

std::string describe(const WindowPlan& plan) {
    std::string text = "input windows";
    for (std::uint32_t size : plan.input_windows)
        text += " " + std::to_string(size);
    return text + ", output window " + std::to_string(plan.output_window) + ", choice window " +
           std::to_string(plan.second_output_window);
}

// Every piece but the last is a full window.
void expect_full_pieces(const std::vector<std::size_t>& pieces, std::uint32_t window, const std::string& where) {
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        ASSERT_EQ(pieces[i], window) << where << "; piece " << i;
}

// Where two long strings part, rather than all of them.
std::string parting(const std::string& written, const std::string& expected) {
    std::size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at])
        ++at;
    return std::to_string(written.size()) + " bytes, expected " + std::to_string(expected.size()) + ", parting at " +
           std::to_string(at);
}

TEST(PackBodies, WriteTheRenderingAndTheChoiceLogOfTheChain) {
    for (const NamedBody& body : typo_pack::bodies()) {
        for (const Text& text : texts()) {
            const PackedParts expected = pack_directly(text.bytes);
            // One-byte windows cost a yield per byte: the long texts get the
            // plans with larger windows only.
            for (const WindowPlan& plan : pack_plans()) {
                if (text.bytes.size() > 20000 && plan.input_windows[0] < 4 && plan.output_window < 4)
                    continue;
                const std::string where = std::string(body.name) + ", " + text.what + "; " + describe(plan);
                const MemoryRun run = run_body(body.body, {text.bytes}, plan);
                ASSERT_TRUE(run.output == expected.ascii)
                    << where << ": rendering " << parting(run.output, expected.ascii);
                ASSERT_TRUE(run.second_output == expected.choice)
                    << where << ": choice log " << parting(run.second_output, expected.choice);
                expect_full_pieces(run.pieces, plan.output_window, where);
                expect_full_pieces(run.second_pieces, plan.second_output_window, where);
                ASSERT_EQ(run.codes.back(), YIELD_DONE) << where;
            }
        }
    }
}

// In every vector form the processor runs: entries as bits in the order of
// the temporary file (entry i in bit i % 8 of byte i / 8), in place, and
// back from bits that lie in the last eighth of the entries' place.
TEST(PackBits, EntriesBecomeBitsAndBitsEntriesInEveryForm) {
    constexpr std::size_t BLOCKS = 40;
    std::mt19937 random(8);
    std::vector<std::uint8_t> entries(64 * BLOCKS);
    for (std::uint8_t& entry : entries)
        entry = random() % 3 == 0 ? '1' : '0';
    std::vector<std::uint8_t> bits(8 * BLOCKS);
    for (std::size_t i = 0; i < entries.size(); ++i)
        bits[i / 8] = static_cast<std::uint8_t>(bits[i / 8] | (entries[i] == '1') << i % 8);
    for (const auto& [form, choice_bits] : typo_pack::choice_bits_forms()) {
        if (!vectors::form_runs(form))
            continue;
        std::vector<std::uint8_t> place = entries;
        choice_bits.to_bits(place.data(), BLOCKS, place.data());
        EXPECT_EQ(std::vector<std::uint8_t>(place.begin(), place.begin() + 8 * BLOCKS), bits)
            << vectors::form_name(form);
        std::copy(bits.begin(), bits.end(), place.end() - 8 * BLOCKS);
        choice_bits.to_entries(place.data() + 56 * BLOCKS, BLOCKS, place.data());
        EXPECT_EQ(place, entries) << vectors::form_name(form);
    }
}

TEST(UnpackBodies, RebuildTheTextFromItsRenderingAndChoiceLog) {
    std::vector<WindowPlan> plans = splitting_plans();
    // The two inputs' windows need not line up.
    plans.push_back(WindowPlan{{}, 5, {{64, 1, 63}, {1, 2, 3}}});
    plans.push_back(WindowPlan{{}, STREAM_BUFFER_SIZE, {{STREAM_BUFFER_SIZE}, {1}}});
    plans.push_back(WindowPlan{{}, 129, {{65, 66, 67}, {STREAM_BUFFER_SIZE}}});
    for (const NamedBody& body : typo_unpack::bodies()) {
        for (const Text& text : texts()) {
            const PackedParts parts = pack_directly(text.bytes);
            for (const WindowPlan& plan : plans) {
                const auto& windows = plan.windows_by_input.empty() ? plan.input_windows : plan.windows_by_input[0];
                if (text.bytes.size() > 20000 && windows[0] < 4 && plan.output_window < 4)
                    continue;
                const std::string where = std::string(body.name) + ", " + text.what + "; " + describe(plan);
                const MemoryRun run = run_body(body.body, {parts.ascii, parts.choice}, plan);
                ASSERT_TRUE(run.output == text.bytes) << where << ": " << parting(run.output, text.bytes);
                expect_full_pieces(run.pieces, plan.output_window, where);
            }
        }
    }
}

// Every body tallies the entries its digraphs take, one per digraph whatever
// the log's length, and whether an entry of a log of the right length is
// neither '0' nor '1', wherever it stands.
TEST(UnpackBodies, TallyTheEntriesTakenAndAnyOtherByte) {
    const WindowPlan plans[] = {WindowPlan{}, WindowPlan{{}, STREAM_BUFFER_SIZE, {{STREAM_BUFFER_SIZE}, {1}}}};
    std::mt19937 random(21);
    for (const NamedBody& body : typo_unpack::bodies()) {
        for (const Text& text : texts()) {
            const PackedParts parts = pack_directly(text.bytes);
            const auto digraphs = static_cast<std::uint64_t>(parts.choice.size());
            std::vector<std::string> logs = {parts.choice, parts.choice + "1",
                                             parts.choice.substr(0, parts.choice.size() / 2)};
            if (!parts.choice.empty()) {
                std::string other = parts.choice;
                other[random() % other.size()] = "2q\x00\xB1/"[random() % 5];
                logs.push_back(other);
            }
            for (const WindowPlan& plan : plans) {
                for (const std::string& log : logs) {
                    const std::string where = std::string(body.name) + ", " + text.what + "; " + describe(plan);
                    typo_unpack::entry_tally = {12345, true};
                    run_body(body.body, {parts.ascii, log}, plan);
                    ASSERT_EQ(typo_unpack::entry_tally.taken, digraphs) << where;
                    if (log.size() == parts.choice.size()) {
                        ASSERT_EQ(typo_unpack::entry_tally.other, log != parts.choice) << where;
                    }
                }
            }
        }
    }
}

// With any choice log at all (shorter or longer than it should be, with
// bytes other than '0' and '1'), the bodies write what typo-restore writes
// from the rendering, its backward log and that log.
TEST(UnpackBodies, WriteWhatTypoRestoreWritesForAnyChoiceLog) {
    std::mt19937 random(7);
    const WindowPlan plans[] = {
        WindowPlan{},
        WindowPlan{{}, 3, {{1, 70, 2}, {5, 64, 1}}},
        WindowPlan{{}, 100, {{129}, {1}}},
    };
    for (int round = 0; round < 300; ++round) {
        const std::size_t size = random() % (round % 10 == 0 ? 5000 : 200);
        std::string ascii = pack_directly(dense_text(static_cast<std::uint64_t>(round), size)).ascii;
        if (round % 3 == 0) // ASCII texts dense in digraph bytes
            for (char& byte : ascii)
                byte = "-=`'<\">a"[random() % 8];
        const std::string backward = expected_backward_log(ascii);
        const auto digraphs = static_cast<std::size_t>(std::count(backward.begin(), backward.end(), '1'));
        std::string choice(digraphs + random() % 5 - (digraphs > 2 ? random() % 3 : 0), '0');
        for (char& entry : choice)
            entry = "0111x\0"[random() % 6];
        const std::string expected = unpack_directly(ascii, choice);
        for (const NamedBody& body : typo_unpack::bodies())
            for (const WindowPlan& plan : plans) {
                const MemoryRun run = run_body(body.body, {ascii, choice}, plan);
                ASSERT_TRUE(run.output == expected) << body.name << ", round " << round << "; " << describe(plan)
                                                    << ": " << parting(run.output, expected);
            }
    }
}

// Blocks of 64 positions of each kind that a fast body may restore by
// stores alone or not: one digraph anywhere, the last place among them,
// chosen or not; digraphs that overlap; a few, and more than a few. Each
// kind fills runs of blocks and is mixed with the others; output windows of
// many sizes end such runs at every place.
TEST(UnpackBodies, RestoreBlocksOfEveryKindInRunsAndMixed) {
    using Kind = std::vector<std::pair<int, std::string_view>>; // digraphs by place in the block
    std::vector<Kind> kinds = {{},
                               {{0, "--"}},
                               {{1, "\">"}},
                               {{31, "=="}},
                               {{32, "``"}},
                               {{62, "<\""}},
                               {{63, "''"}},
                               {{20, "--"}, {63, "--"}},
                               {{10, "---"}},
                               {{3, "=="}, {50, "=="}},
                               {{10, "<\">"}, {11, "<\">"}}};
    for (int count : {8, 9, 32}) {
        Kind many; // none overlapping another
        for (int k = 0; k < count; ++k)
            many.push_back({2 * k, k % 2 == 0 ? "<\"" : "''"});
        kinds.push_back(many);
    }
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < kinds.size(); ++k)
        order.insert(order.end(), 40, k);
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i)
        order.push_back(random() % kinds.size());
    std::string ascii(order.size() * 64 + 2, 'a');
    for (std::size_t block = 0; block < order.size(); ++block)
        for (const auto& [place, digraph] : kinds[order[block]])
            ascii.replace(block * 64 + static_cast<std::size_t>(place), digraph.size(), digraph);
    // Mostly chosen, one digraph in five not.
    std::string choice(ascii.size(), '1');
    for (char& entry : choice)
        entry = random() % 5 == 0 ? '0' : '1';
    const std::string expected = unpack_directly(ascii, choice);
    std::vector<WindowPlan> plans = {WindowPlan{}, WindowPlan{{}, 4096, {{1000}, {64}}}};
    for (std::uint32_t window = 100; window < 400; window += 7)
        plans.push_back(WindowPlan{{STREAM_BUFFER_SIZE}, window});
    for (const NamedBody& body : typo_unpack::bodies())
        for (const WindowPlan& plan : plans) {
            const MemoryRun run = run_body(body.body, {ascii, choice}, plan);
            ASSERT_TRUE(run.output == expected)
                << body.name << "; " << describe(plan) << ": " << parting(run.output, expected);
            expect_full_pieces(run.pieces, plan.output_window, std::string(body.name) + "; " + describe(plan));
        }
}

// A choice log that has ended is not asked for again, however many digraphs
// follow: given one entry per window, the bodies ask once for each entry and
// once more to find the end.
TEST(UnpackBodies, AskForAChoiceLogThatHasEndedNoMore) {
    const std::string ascii(400, '-'); // 399 digraph occurrences, each taking an entry
    const std::string choice = "0110100110";
    const WindowPlan plan{{}, STREAM_BUFFER_SIZE, {{STREAM_BUFFER_SIZE}, {1}}};
    for (const NamedBody& body : typo_unpack::bodies()) {
        const MemoryRun run = run_body(body.body, {ascii, choice}, plan);
        EXPECT_EQ(static_cast<std::size_t>(std::count(run.codes.begin(), run.codes.end(), CHANNEL_IN2)),
                  choice.size() + 1)
            << body.name;
    }
}

// A text longer than a block, with a character, a digraph or a fragment at
// every position, cut into two windows at every byte: the rendering, the log
// and the text rebuilt from them stay the same.
TEST(PackingBodies, HoldAtEveryCutOfTheWindow) {
    std::string text;
    for (int i = 0; text.size() < 300; ++i)
        text += (i % 5 == 0   ? "\xE2\x80\x94"
                 : i % 5 == 1 ? "--"
                 : i % 5 == 2 ? "\xE2\x80"
                 : i % 5 == 3 ? "\">x"
                              : "\xE2\x80\x9C>");
    const PackedParts expected = pack_directly(text);
    for (std::uint32_t cut = 1; cut < text.size(); ++cut) {
        WindowPlan plan{{cut, STREAM_BUFFER_SIZE}, STREAM_BUFFER_SIZE};
        plan.second_output_window = STREAM_BUFFER_SIZE;
        for (const NamedBody& body : typo_pack::bodies()) {
            const MemoryRun run = run_body(body.body, {text}, plan);
            ASSERT_EQ(run.output, expected.ascii) << body.name << ", cut after " << cut;
            ASSERT_EQ(run.second_output, expected.choice) << body.name << ", cut after " << cut;
        }
        for (const NamedBody& body : typo_unpack::bodies()) {
            const WindowPlan by_input{{}, STREAM_BUFFER_SIZE, {{cut, STREAM_BUFFER_SIZE}, {cut % 7 + 1}}};
            ASSERT_EQ(run_body(body.body, {expected.ascii, expected.choice}, by_input).output, text)
                << body.name << ", cut after " << cut;
        }
    }
}

} // namespace
