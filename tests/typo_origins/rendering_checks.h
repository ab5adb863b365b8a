// Checks shared by the tests of typo-ascii and typo-origins: run a body on a
// text under a window plan and hold it to the direct rendering.
#ifndef TYPOTRIP_RENDERING_CHECKS_H
#define TYPOTRIP_RENDERING_CHECKS_H

#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "rendering_oracle.h"

// Which of the two results of the rendering a body writes.
enum class RenderingProduct { ascii, origin_log };

inline const std::string& product_of(const Rendering& rendering, RenderingProduct product) {
    return product == RenderingProduct::ascii ? rendering.ascii : rendering.origin_log;
}

inline std::string describe_plan(const WindowPlan& plan) {
    std::string text = "input windows";
    for (std::uint32_t size : plan.input_windows)
        text += " " + std::to_string(size);
    return text + ", output window " + std::to_string(plan.output_window);
}

// The output equals `expected`, every input window is read whole (one refill
// per window and one that finds the end) and the output goes out in full
// windows, the last piece excepted.
inline void expect_body_writes(StreamBody body, std::string_view text, const WindowPlan& plan,
                               const std::string& expected, const std::string& label) {
    const MemoryRun run = run_body(body, {text}, plan);
    const std::string where = label + "; " + describe_plan(plan);
    if (run.output != expected) {
        // Long outputs: show where they part, not all of them.
        std::size_t at = 0;
        while (at < run.output.size() && at < expected.size() && run.output[at] == expected[at])
            ++at;
        const std::size_t from = at < 8 ? 0 : at - 8;
        ADD_FAILURE() << where << ": output of " << run.output.size() << " bytes, expected " << expected.size()
                      << "; they part at byte " << at << "\n  written:  " << hex_of(std::string_view(run.output).substr(from, 16))
                      << "\n  expected: " << hex_of(std::string_view(expected).substr(from, 16))
                      << "\n  input:    " << hex_of(text.substr(std::min(from, text.size()), 24));
    }
    EXPECT_EQ(count_codes(run, CHANNEL_IN1), expected_refills(text.size(), plan)) << where;
    EXPECT_EQ(count_codes(run, CHANNEL_OUT), expected_flushes(expected.size(), plan)) << where;
    for (std::size_t i = 0; i + 1 < run.pieces.size(); ++i)
        EXPECT_EQ(run.pieces[i], plan.output_window) << where << "; piece " << i;
    EXPECT_EQ(run.codes.back(), YIELD_DONE) << where;
    EXPECT_EQ(run.body_status, 0) << where;
}

// The table's cases under every splitting plan.
inline void expect_table_holds(StreamBody body, RenderingProduct product) {
    for (const RenderingCase& c : rendering_cases()) {
        const Rendering expected{c.ascii, c.origin_log};
        for (const WindowPlan& plan : splitting_plans())
            expect_body_writes(body, c.text, plan, product_of(expected, product), c.what);
    }
}

// Every way of cutting a short text that holds all six characters and the
// fragments around them into two windows, and into windows of 1, 2 and 3.
inline void expect_every_cut_holds(StreamBody body, RenderingProduct product) {
    const std::string text = bytes_of({0x61, 0xE2, 0x80, 0x93, 0xE2, 0xE2, 0x80, 0x94, 0x2D, 0xE2, 0x80, 0xE2, 0x80,
                                       0x98, 0xE2, 0x80, 0x99, 0x27, 0xE2, 0x80, 0xA6, 0x3C, 0xE2, 0x80, 0x9C, 0xE2,
                                       0x80, 0x9D, 0x3E, 0xE2, 0x80});
    const std::string expected = product_of(render_directly(text), product);
    for (std::uint32_t cut = 1; cut < text.size(); ++cut)
        expect_body_writes(body, text, WindowPlan{{cut, STREAM_BUFFER_SIZE}, STREAM_BUFFER_SIZE}, expected,
                           "cut after byte " + std::to_string(cut));
    for (std::uint32_t window : {1u, 2u, 3u})
        expect_body_writes(body, text, WindowPlan{{window}, 1}, expected, "small windows");
}

// Generated texts of every size in generated_sizes() under every splitting plan.
inline void expect_generated_texts_hold(StreamBody body, RenderingProduct product) {
    constexpr std::uint64_t seeds[] = {1, 2, 3};
    for (std::uint64_t seed : seeds) {
        for (std::size_t size : generated_sizes()) {
            const std::string text = generate_dense_text(seed * 1000003 + size, size);
            const std::string expected = product_of(render_directly(text), product);
            for (const WindowPlan& plan : splitting_plans()) {
                expect_body_writes(body, text, plan, expected,
                                   "seed " + std::to_string(seed) + ", " + std::to_string(size) + " bytes");
                if (::testing::Test::HasFailure())
                    return; // one failing text says enough
            }
        }
    }
}

#endif
