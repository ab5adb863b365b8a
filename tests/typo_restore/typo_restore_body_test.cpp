// typo-restore's bodies through the memory driver: the table of cases under
// several window plans and random inputs against the direct oracle, for every
// body; the order in which the three inputs are read and the timing of the
// delay window, which belong to the step-by-step body.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "memory_driver/memory_driver.h"
#include "support/restore_oracle.h"
#include "typo_restore/typo_restore.h"

namespace {

using namespace std::string_literals;

struct RestoreCase {
    std::string text;
    std::string backward;
    std::string choice;
    std::string output;
};

const RestoreCase restore_cases[] = {
    {"a--b", "0100", "1", bytes_of({0x61, 0xE2, 0x80, 0x93, 0x62})},
    {"a--b", "0100", "0", bytes_of({0x61, 0x2D, 0x2D, 0x62})},
    {"---", "110", "11", bytes_of({0xE2, 0x80, 0x93, 0x2D})},
    {"---", "110", "10", bytes_of({0xE2, 0x80, 0x93, 0x2D})},
    {"---", "110", "01", bytes_of({0x2D, 0xE2, 0x80, 0x93})},
    {"<\"x\">", "10010", "11", bytes_of({0xE2, 0x80, 0x9C, 0x78, 0xE2, 0x80, 0x9D})},
    {"<\">", "110", "11", bytes_of({0xE2, 0x80, 0x9C, 0x3E})},
    {"<\">", "110", "01", bytes_of({0x3C, 0xE2, 0x80, 0x9D})},
    {"``x''", "10010", "11", bytes_of({0xE2, 0x80, 0x98, 0x78, 0xE2, 0x80, 0x99})},
    {"==", "1", "1000", bytes_of({0xE2, 0x80, 0x94})},
    {"--", "01", "1", bytes_of({0x2D, 0x2D})},
    {"--", "1", "", bytes_of({0x2D, 0x2D})},
    {"--", "1", "y", bytes_of({0x2D, 0x2D})},
    {"a--", "0", "", bytes_of({0x61, 0x2D, 0x2D})},
    {"--==", "1010", "1", bytes_of({0xE2, 0x80, 0x93, 0x3D, 0x3D})},
    {"----", "x010", "1", bytes_of({0x2D, 0x2D, 0xE2, 0x80, 0x93})},
    {"ab--", "1010", "01", bytes_of({0x61, 0x62, 0xE2, 0x80, 0x93})},
    {"\"\"\">", "0010", "1", bytes_of({0x22, 0x22, 0xE2, 0x80, 0x9D})},
    {bytes_of({0x78, 0xE2, 0x80, 0x93, 0x2D}), "00001", "1", bytes_of({0x78, 0xE2, 0x80, 0x93, 0x2D})},
    {"", "111", "111", ""},
    // The second byte's backward entry has ended: only the first byte's entry counts.
    {"--", "1", "1", bytes_of({0xE2, 0x80, 0x93})},
    {"--", "0", "1", bytes_of({0x2D, 0x2D})},
    {"--", "1000", "1111", bytes_of({0xE2, 0x80, 0x93})}, // surplus entries
    // Missing and short logs.
    {"a--b", "", "1", "a--b"},
    {"a--b--", "010010", "1", "a" + bytes_of({0xE2, 0x80, 0x93}) + "b--"},
    {"--x--", "10010", "", "--x--"},
    // 0xFF is an ordinary byte: not the end of any input, and not a '1'.
    {"--a--",
     "\xff"
     "0010",
     "1", "--a" + bytes_of({0xE2, 0x80, 0x93})},
    {"a--",
     "\xff"
     "10",
     "1", "a" + bytes_of({0xE2, 0x80, 0x93})},
    {"--x--", "10010",
     "\xff"
     "1",
     "--x" + bytes_of({0xE2, 0x80, 0x93})},
    {"\xff--\xff", "0100", "1", bytes_of({0xFF, 0xE2, 0x80, 0x93, 0xFF})},
    // Other bytes in the text pass through; other log bytes mean no.
    {"\0--\n"s, "0100", "1", bytes_of({0x00, 0xE2, 0x80, 0x93, 0x0A})},
    {"--==", "2010",
     "\0"
     "1"s,
     bytes_of({0x2D, 0x2D, 0x3D, 0x3D})},
};

const WindowPlan window_plans[] = {
    WindowPlan{},
    WindowPlan{{1}, 1},
    WindowPlan{{1}, STREAM_BUFFER_SIZE},
    WindowPlan{{STREAM_BUFFER_SIZE}, 1},
    WindowPlan{{2, 1, 3}, 2},
    WindowPlan{{5}, 7},
};

const WindowPlan one_byte_windows{{1}, 1};

MemoryRun restore(StreamBody body, const RestoreCase& c, const WindowPlan& plan) {
    return run_body(body, {c.text, c.backward, c.choice}, plan);
}

// The step-by-step body, for the tests of its reading order and timing.
MemoryRun restore(const RestoreCase& c, const WindowPlan& plan) {
    return restore(typo_restore::reference_body, c, plan);
}

std::string describe(const RestoreCase& c) {
    return "text \"" + c.text + "\" backward \"" + c.backward + "\" choice \"" + c.choice + "\"";
}

// The codes that read the inputs, with one-byte input windows, when every
// step reads the text byte, then the backward-log byte, then a choice-log
// byte only after a '1', and no log once the text has ended. Every byte read
// costs one refill, and so does the first read of an ended input; later
// reads of it cost none.
std::vector<int> expected_input_codes(const RestoreCase& c) {
    struct Input {
        std::string_view bytes;
        int id;
        std::size_t next = 0;
        bool ended = false;
    };
    std::vector<int> codes;
    auto read = [&codes](Input& input) {
        if (input.next < input.bytes.size()) {
            codes.push_back(input.id);
            return static_cast<int>(static_cast<unsigned char>(input.bytes[input.next++]));
        }
        if (!input.ended)
            codes.push_back(input.id);
        input.ended = true;
        return STREAM_END;
    };
    Input text{c.text, CHANNEL_IN1}, backward{c.backward, CHANNEL_IN2}, choice{c.choice, CHANNEL_IN3};
    while (read(text) != STREAM_END)
        if (read(backward) == '1')
            read(choice);
    codes.push_back(YIELD_DONE);
    return codes;
}

std::vector<int> input_codes(const MemoryRun& run) {
    std::vector<int> codes;
    for (int code : run.codes)
        if (code != CHANNEL_OUT)
            codes.push_back(code);
    return codes;
}

// With one-byte windows: entry k is the number of output bytes written
// between the refill that brought text byte k and the next text refill; the
// last entry counts the drain after the text has ended.
std::vector<int> outputs_per_text_byte(const MemoryRun& run) {
    std::vector<int> steps;
    for (int code : run.codes) {
        if (code == CHANNEL_IN1)
            steps.push_back(0);
        else if (code == CHANNEL_OUT && !steps.empty())
            ++steps.back();
    }
    return steps;
}

TEST(TypoRestoreBody, TableCasesUnderEveryWindowPlan) {
    for (const body_lists::NamedBody& body : typo_restore::bodies()) {
        for (const RestoreCase& c : restore_cases) {
            for (const WindowPlan& plan : window_plans) {
                const MemoryRun run = restore(body.body, c, plan);
                EXPECT_EQ(run.output, c.output)
                    << body.name << ", " << describe(c) << ", output window " << plan.output_window;
                EXPECT_EQ(run.codes.back(), YIELD_DONE);
                if (plan.output_window == 1) { // one flush per output byte
                    EXPECT_EQ(std::count(run.codes.begin(), run.codes.end(), CHANNEL_OUT), std::ssize(c.output))
                        << body.name << ", " << describe(c);
                }
            }
        }
    }
}

TEST(TypoRestoreBody, ReadsTheInputsInStepOrderAndNoLogAfterTheText) {
    for (const RestoreCase& c : restore_cases)
        EXPECT_EQ(input_codes(restore(c, one_byte_windows)), expected_input_codes(c)) << describe(c);
}

TEST(TypoRestoreBody, EmptyTextReadsNoByteOfEitherLog) {
    for (const body_lists::NamedBody& body : typo_restore::bodies()) {
        for (const WindowPlan& plan : {WindowPlan{}, one_byte_windows}) {
            const MemoryRun run = restore(body.body, {"", "1111", "1111", ""}, plan);
            EXPECT_EQ(run.output, "") << body.name;
            EXPECT_EQ(run.codes, (std::vector<int>{CHANNEL_IN1, YIELD_DONE})) << body.name;
            EXPECT_EQ(run.delivered_before_code, (std::vector<std::uint64_t>{0, 0})) << body.name;
        }
    }
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string bytes;
    for (std::size_t i = 0; i < times; ++i)
        bytes += piece;
    return bytes;
}

TEST(TypoRestoreBody, RunsOfHyphensPairFromTheLeft) {
    const std::string en_dash = bytes_of({0xE2, 0x80, 0x93});
    // Every hyphen but the last begins a digraph and has a choice entry '1';
    // the left digraph of each overlap wins, so the run pairs up from the left.
    const RestoreCase even{std::string(300, '-'), std::string(299, '1') + "0", std::string(299, '1'),
                           repeated(en_dash, 150)};
    const RestoreCase odd{std::string(301, '-'), std::string(300, '1') + "0", std::string(300, '1'),
                          repeated(en_dash, 150) + "-"};
    for (const body_lists::NamedBody& body : typo_restore::bodies()) {
        for (const RestoreCase& c : {even, odd}) {
            for (const WindowPlan& plan : {WindowPlan{}, one_byte_windows}) {
                const MemoryRun run = restore(body.body, c, plan);
                EXPECT_EQ(run.output.size(), c.output.size()) << body.name;
                EXPECT_EQ(run.output, c.output) << body.name;
            }
        }
    }
}

// A text of `size` bytes 'x' with one digraph "==" at `digraph`; its entry
// chooses the replacement or not.
RestoreCase one_digraph(std::size_t size, std::size_t digraph, char choice) {
    RestoreCase c{std::string(size, 'x'), std::string(size, '0'), std::string(1, choice), ""};
    c.text.replace(digraph, 2, "==");
    c.backward[digraph] = '1';
    c.output = restore_directly(c.text, c.backward, c.choice);
    return c;
}

TEST(TypoRestoreBody, DigraphAtPositions126And127RewindsBeforeTheFirstWrite) {
    const RestoreCase c = one_digraph(138, 126, '1');
    const MemoryRun run = restore(c, one_byte_windows);
    ASSERT_EQ(run.output, c.output);
    ASSERT_EQ(run.output.size(), 139u);
    const std::vector<int> steps = outputs_per_text_byte(run);
    ASSERT_EQ(steps.size(), c.text.size() + 1);
    // The 128th text byte brings 128 positions, but its step rewinds first
    // and writes nothing; the second and third replacement bytes then write
    // the first two output bytes.
    for (std::size_t k = 0; k < 127; ++k)
        EXPECT_EQ(steps[k], 0) << "text byte " << k;
    EXPECT_EQ(steps[127], 2);
    for (std::size_t k = 128; k < c.text.size(); ++k)
        EXPECT_EQ(steps[k], 1) << "text byte " << k;
    EXPECT_EQ(steps.back(), 127);

    // Not chosen: the same step writes the first byte, as any other would.
    const RestoreCase kept = one_digraph(138, 126, '0');
    const std::vector<int> kept_steps = outputs_per_text_byte(restore(kept, one_byte_windows));
    EXPECT_EQ(kept_steps[127], 1);
    EXPECT_EQ(kept_steps.back(), 127);
}

TEST(TypoRestoreBody, DelayWindowTiming) {
    struct Timing {
        std::size_t text_size;
        std::size_t digraph;
        char choice;
        std::size_t output_size;
        std::size_t first_writing_text_byte; // counted from 1
        int drained;
    };
    const Timing timings[] = {
        // One replacement in 200 bytes: 201 bytes; the first leaves in the
        // step of the 128th text byte, the drain writes the last 127.
        {200, 150, '1', 201, 128, 127},
        {200, 150, '0', 200, 128, 127},
        // A replacement before then adds a position earlier: the delay window
        // counts positions, not text bytes.
        {200, 100, '1', 201, 127, 127},
        // Shorter than the delay window: everything leaves in the drain.
        {20, 10, '1', 21, 21, 21},
    };
    for (const Timing& t : timings) {
        const RestoreCase c = one_digraph(t.text_size, t.digraph, t.choice);
        const MemoryRun run = restore(c, one_byte_windows);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.output.size(), t.output_size);
        const std::vector<int> steps = outputs_per_text_byte(run);
        const auto first = std::find_if(steps.begin(), steps.end(), [](int n) { return n != 0; });
        EXPECT_EQ(static_cast<std::size_t>(first - steps.begin()) + 1, t.first_writing_text_byte)
            << "digraph at " << t.digraph;
        EXPECT_EQ(steps.back(), t.drained) << "digraph at " << t.digraph;
    }
}

// ---- Random inputs against the oracle ---------------------------------------------

// Dense inputs: texts mostly of digraph bytes, backward logs mostly '1',
// logs of random lengths around the needed ones and now and then far too
// short, and a few bytes that are neither '0' nor '1'.
struct RandomInputs {
    std::mt19937 random;

    explicit RandomInputs(std::uint32_t seed) : random(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : random() % n; }

    char pick(std::string_view alphabet) { return alphabet[below(alphabet.size())]; }

    std::size_t length_around(std::size_t needed) {
        if (below(8) == 0)
            return below(needed + 1);
        const std::size_t length = needed + below(5);
        return length < 2 ? 0 : length - 2;
    }

    RestoreCase next() {
        RestoreCase c;
        const std::size_t size = below(8) == 0 ? 1500 + below(1500) : below(400);
        for (std::size_t i = 0; i < size; ++i)
            c.text.push_back(pick("--==``''<<\"\"\">>x\xff\xe2"));
        const std::size_t backward_size = length_around(size);
        std::size_t ones = 0;
        for (std::size_t i = 0; i < backward_size; ++i) {
            c.backward.push_back(pick("1111111110000x\xff"));
            ones += c.backward.back() == '1';
        }
        const std::size_t choice_size = length_around(ones);
        for (std::size_t i = 0; i < choice_size; ++i)
            c.choice.push_back(pick("1111100000y\xff"));
        c.output = restore_directly(c.text, c.backward, c.choice);
        return c;
    }
};

TEST(TypoRestoreBody, CountersThatWrapChangeNothing) {
    // The near-wrap body's counters cross 2^32 while the delay window fills;
    // runs of chosen digraphs and dense inputs then take them on while
    // positions are held back and taken back. What it writes, and when, stays
    // the same. The letters in front of a run put each of its steps at the wrap.
    std::vector<RestoreCase> cases;
    for (std::size_t letters = 0; letters < 5; ++letters)
        cases.push_back({std::string(letters, 'x') + std::string(3001, '-'),
                         std::string(letters, '0') + std::string(3000, '1') + "0", std::string(3000, '1'), ""});
    RandomInputs inputs(20240815);
    while (cases.size() < 10)
        if (RestoreCase c = inputs.next(); c.text.size() >= 1500)
            cases.push_back(c);
    for (const RestoreCase& c : cases) {
        for (const WindowPlan& plan : {WindowPlan{}, one_byte_windows, WindowPlan{{7, 13}, 5}}) {
            const MemoryRun expected = restore(c, plan);
            const MemoryRun run = restore(typo_restore::reference_body_near_wrap, c, plan);
            EXPECT_TRUE(run.output == expected.output) << c.text.size() << " bytes";
            EXPECT_TRUE(run.codes == expected.codes) << c.text.size() << " bytes";
            EXPECT_TRUE(run.delivered_before_code == expected.delivered_before_code) << c.text.size() << " bytes";
        }
    }
}

TEST(TypoRestoreBody, AgreesWithTheOracleOnRandomInputs) {
    RandomInputs inputs(20261222);
    for (int round = 0; round < 200; ++round) {
        const RestoreCase c = inputs.next();
        for (const body_lists::NamedBody& body : typo_restore::bodies()) {
            for (const WindowPlan& plan : window_plans) {
                const MemoryRun run = restore(body.body, c, plan);
                ASSERT_EQ(run.output, c.output) << body.name << ", round " << round << ", " << describe(c);
            }
        }
        ASSERT_EQ(input_codes(restore(c, one_byte_windows)), expected_input_codes(c)) << "round " << round;
    }
}

TEST(TypoRestoreBody, OracleAgreesWithTheTable) {
    // The oracle itself is checked against the hand-written table.
    for (const RestoreCase& c : restore_cases)
        EXPECT_EQ(restore_directly(c.text, c.backward, c.choice), c.output) << describe(c);
}

} // namespace
