// digraph-log's bodies through the memory driver: the log of each case and
// its independence from the window sizes (every body), and when the entries
// go out (the step-by-step reference body, which defines it).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "digraph_log/digraph_log.h"
#include "memory_driver/memory_driver.h"
#include "support/backward_oracle.h"
#include "support/texts.h"

namespace {

struct LogCase {
    std::string text;
    std::string log;
};

const LogCase log_cases[] = {
    {"", ""},
    {"a", "0"},
    {"--", "10"},
    {"a--b", "0100"},
    {"---", "110"}, // overlapping digraphs are all marked
    {"----", "1110"},
    {"''''", "1110"},
    {"===", "110"},
    {"<\">", "110"}, // a left and a right double quotation mark digraph
    {"<\"\">", "1010"},
    {"\"<", "00"}, // the pairs' bytes the wrong way round
    {"-=", "00"},
    {"``'", "100"},
    {"><\"", "010"},
    {"--\n", "100"},
    {bytes_of({0xE2, 0x80, 0x93, '-', '-'}), "00010"},
    {bytes_of({'-', 0x00, '-', '='}), "0000"}, // NUL is an ordinary byte
    {bytes_of({0xAD, '-', 0x2D}), "010"},      // a byte of 0x80 and above is never part of one
    {"``````", "111110"},
    {"\"\">>", "0100"},
};

const WindowPlan window_plans[] = {
    WindowPlan{},       // one window, one output window
    WindowPlan{{1}, 1}, // every byte and every entry on its own
    WindowPlan{{2, 1}, 3},
    WindowPlan{{1}, STREAM_BUFFER_SIZE},
};

TEST(DigraphLogBody, LogOfEachCaseUnderEveryWindowPlan) {
    for (const body_lists::NamedBody& body : digraph_log::bodies()) {
        for (const LogCase& c : log_cases) {
            for (const WindowPlan& plan : window_plans) {
                const MemoryRun run = run_body(body.body, {c.text}, plan);
                EXPECT_EQ(run.output, c.log)
                    << body.name << ", text \"" << c.text << "\", output window " << plan.output_window;
                EXPECT_EQ(run.codes.back(), YIELD_DONE);
            }
        }
    }
}

TEST(DigraphLogBody, EmptyTextAsksOnceAndFinishes) {
    for (const body_lists::NamedBody& body : digraph_log::bodies()) {
        const MemoryRun run = run_body(body.body, {""});
        EXPECT_EQ(run.codes, (std::vector<int>{CHANNEL_IN1, YIELD_DONE})) << body.name;
        EXPECT_TRUE(run.pieces.empty()) << body.name;
    }
}

TEST(DigraphLogBody, LogDoesNotDependOnHowTheTextIsSplit) {
    // Longer than the ring and than the widest window, so the ring wraps and
    // every run has several windows; with small windows many digraphs have
    // their two bytes in different windows.
    const std::string text = mixed_text(1000);
    const std::string log = expected_backward_log(text);
    ASSERT_NE(std::count(log.begin(), log.end(), '1'), 0);

    for (const body_lists::NamedBody& body : digraph_log::bodies()) {
        for (std::uint32_t size = 1; size <= 300; ++size) {
            for (std::uint32_t output_window : {1u, STREAM_BUFFER_SIZE}) {
                const MemoryRun run = run_body(body.body, {text}, WindowPlan{{size}, output_window});
                ASSERT_EQ(run.output, log)
                    << body.name << ", windows of " << size << ", output window " << output_window;
            }
        }
        for (const WindowPlan& plan :
             {WindowPlan{{127, 1, 128, 2, 255, 256, 3}, 5}, WindowPlan{{1, 2, 3, 5, 8, 13}, 2}}) {
            EXPECT_EQ(run_body(body.body, {text}, plan).output, log) << body.name;
        }
    }
}

TEST(DigraphLogBody, EntriesGoOutOneHundredTwentySevenBytesLate) {
    // One-byte input and output windows: every CHANNEL_IN1 asks for the next
    // byte and every CHANNEL_OUT carries one entry, so the codes show exactly
    // after which byte each entry goes out.
    const std::string text = mixed_text(200).substr(0, 200);
    const MemoryRun run = run_body(digraph_log::reference_body, {text}, WindowPlan{{1}, 1});

    std::vector<int> codes{CHANNEL_IN1};
    std::vector<std::uint64_t> delivered{0};
    for (std::uint64_t taken = 1; taken <= 200; ++taken) {
        if (taken >= 128) { // the entry of position taken - 128
            codes.push_back(CHANNEL_OUT);
            delivered.push_back(taken);
        }
        codes.push_back(CHANNEL_IN1); // the last of these finds the end
        delivered.push_back(taken);
    }
    codes.insert(codes.end(), 127, CHANNEL_OUT); // the drain
    delivered.insert(delivered.end(), 127, 200);
    codes.push_back(YIELD_DONE);
    delivered.push_back(200);

    EXPECT_EQ(run.codes, codes);
    EXPECT_EQ(run.delivered_before_code, delivered);
    // 73 entries go out while the text is read, the other 127 in the drain,
    // after the request that finds the end.
    const auto drain = std::find(run.codes.rbegin(), run.codes.rend(), CHANNEL_IN1).base();
    EXPECT_EQ(std::count(run.codes.begin(), drain, CHANNEL_OUT), 73);
    EXPECT_EQ(std::count(drain, run.codes.end(), CHANNEL_OUT), 127);
    EXPECT_EQ(run.output, run_body(digraph_log::reference_body, {text}).output);
    EXPECT_EQ(run.output, expected_backward_log(text));
}

TEST(DigraphLogBody, FirstFullOutputWindowComesAfter65663Bytes) {
    const std::size_t size = 100 * 1024;
    const std::string text = mixed_text(size).substr(0, size);

    // 64 KiB windows: the output window fills in the middle of the second
    // input window, and the body goes on with the rest of that window.
    const MemoryRun whole = run_body(digraph_log::reference_body, {text});
    EXPECT_EQ(whole.codes, (std::vector<int>{CHANNEL_IN1, CHANNEL_IN1, CHANNEL_OUT, CHANNEL_IN1, YIELD_DONE}));
    EXPECT_EQ(whole.pieces, (std::vector<std::size_t>{STREAM_BUFFER_SIZE, size - STREAM_BUFFER_SIZE}));
    EXPECT_EQ(whole.output, expected_backward_log(text));

    // One-byte input windows show the exact byte: 65,536 entries written, 127 held.
    const MemoryRun bytewise = run_body(digraph_log::reference_body, {text}, WindowPlan{{1}, STREAM_BUFFER_SIZE});
    const auto first_out = std::find(bytewise.codes.begin(), bytewise.codes.end(), CHANNEL_OUT);
    ASSERT_NE(first_out, bytewise.codes.end());
    EXPECT_EQ(bytewise.delivered_before_code[static_cast<std::size_t>(first_out - bytewise.codes.begin())], 65663u);
    EXPECT_EQ(bytewise.output, whole.output);
}

} // namespace
