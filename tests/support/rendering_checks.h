// Checks shared by the tests of typo-ascii and typo-origins: run a body on a
// text under a window plan and hold it to the direct rendering.
#ifndef TYPOTRIP_RENDERING_CHECKS_H
#define TYPOTRIP_RENDERING_CHECKS_H

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bodies/body_list.h"
#include "support/rendering_oracle.h"
#include "support/texts.h"

namespace body_lists {
// A body in the test listings: its name.
inline void PrintTo(const NamedBody& body, std::ostream* os) { *os << body.name; }
} // namespace body_lists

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

// Where two outputs part, with the bytes around that place.
inline std::string describe_parting(const std::string& written, const std::string& expected, std::string_view text) {
    std::size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at])
        ++at;
    const std::size_t from = at < 8 ? 0 : at - 8;
    return "output of " + std::to_string(written.size()) + " bytes, expected " + std::to_string(expected.size()) +
           "; they part at byte " + std::to_string(at) +
           "\n  written:  " + hex_of(std::string_view(written).substr(from, 16)) +
           "\n  expected: " + hex_of(std::string_view(expected).substr(from, 16)) +
           "\n  input:    " + hex_of(text.substr(std::min(from, text.size()), 24));
}

// The output equals `expected`, every input window is read whole (one refill
// per window and one that finds the end) and the output goes out in full
// windows, the last piece excepted.
inline void expect_body_writes(StreamBody body, std::string_view text, const WindowPlan& plan,
                               const std::string& expected, const std::string& label) {
    const MemoryRun run = run_body(body, {text}, plan);
    const std::string where = label + "; " + describe_plan(plan);
    if (run.output != expected) // long outputs: show where they part, not all of them
        ADD_FAILURE() << where << ": " << describe_parting(run.output, expected, text);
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
// fragments around them into two windows, and into windows of 1, 2 and 3;
// and every cut of a text of several blocks of the vector pass, with the
// fragments at many distances from the ends of the windows and blocks.
inline void expect_every_cut_holds(StreamBody body, RenderingProduct product) {
    const std::string fragments =
        bytes_of({0x61, 0xE2, 0x80, 0x93, 0xE2, 0xE2, 0x80, 0x94, 0x2D, 0xE2, 0x80, 0xE2, 0x80, 0x98, 0xE2, 0x80,
                  0x99, 0x27, 0xE2, 0x80, 0xA6, 0x3C, 0xE2, 0x80, 0x9C, 0xE2, 0x80, 0x9D, 0x3E, 0xE2, 0x80});
    std::string blocks(70, 'x');
    for (std::size_t letters : {60u, 61u, 62u, 41u})
        blocks += fragments + std::string(letters, 'y');
    for (const std::string& text : {fragments, blocks}) {
        const std::string expected = product_of(render_directly(text), product);
        const std::string label = std::to_string(text.size()) + " bytes, cut after byte ";
        for (std::uint32_t cut = 1; cut < text.size(); ++cut)
            expect_body_writes(body, text, WindowPlan{{cut, STREAM_BUFFER_SIZE}, STREAM_BUFFER_SIZE}, expected,
                               label + std::to_string(cut));
    }
    const std::string expected = product_of(render_directly(fragments), product);
    for (std::uint32_t window : {1u, 2u, 3u})
        expect_body_writes(body, fragments, WindowPlan{{window}, 1}, expected, "small windows");
}

// The seams of the block pass: each of the six characters at every place of
// the first blocks (the ones that end past a block in its last two bytes
// among them), characters back to back so that every block ends inside one
// sooner or later, and blocks of nothing but lead bytes, with and without the
// rest of a character after them; in whole windows, so the block pass takes
// all of it.
inline void expect_block_places_hold(StreamBody body, RenderingProduct product) {
    const int thirds[] = {0x93, 0x94, 0x98, 0x99, 0x9C, 0x9D};
    std::vector<std::pair<std::string, std::string>> texts;
    for (int third : thirds)
        for (std::size_t place = 0; place < 140; ++place)
            texts.push_back({"character " + std::to_string(third) + " at " + std::to_string(place),
                             std::string(place, '-') + bytes_of({0xE2, 0x80, third}) + std::string(200, '-')});
    // Alone in plain bytes at every place too: bytes that begin no
    // character, a lead byte among them or a character without its lead byte.
    const std::string misses[] = {
        bytes_of({0xE2}),       bytes_of({0xE2, 0x80}), bytes_of({0xE2, 0x80, 0x95}), bytes_of({0xE2, 0x81, 0x94}),
        bytes_of({0xE2, 0xE2}), bytes_of({0x80, 0x94})};
    for (std::size_t miss = 0; miss < std::size(misses); ++miss)
        for (std::size_t place = 0; place < 140; ++place)
            texts.push_back({"no character " + std::to_string(miss) + " at " + std::to_string(place),
                             std::string(place, '-') + misses[miss] + std::string(200, '-')});
    std::string back_to_back;
    for (int k = 0; k < 400; ++k)
        back_to_back += bytes_of({0xE2, 0x80, thirds[k % 6]});
    texts.push_back({"characters back to back", back_to_back});
    texts.push_back({"characters after a letter", "a" + back_to_back});
    texts.push_back({"characters after two letters", "ab" + back_to_back});
    for (std::size_t leads : {63u, 64u, 65u, 130u})
        texts.push_back({std::to_string(leads) + " lead bytes",
                         std::string(leads, '\xE2') + bytes_of({0x80, 0x94}) + std::string(leads, '\xE2') + "x"});
    // Between characters, three bytes that are almost one: a third byte
    // with one bit changed (8x, Bx, Dx, 1x, or another low digit), or a
    // second byte with one bit changed.
    std::string near_misses;
    const int flips[] = {0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x08};
    for (int k = 0; k < 300; ++k) {
        near_misses += bytes_of({0xE2, 0x80, thirds[k % 6]});
        near_misses += k % 8 == 7 ? bytes_of({0xE2, 0x80 ^ flips[k % 7], thirds[k % 6]})
                                  : bytes_of({0xE2, 0x80, thirds[k % 6] ^ flips[k % 7]});
    }
    texts.push_back({"characters and near misses", near_misses});
    std::string lead_pairs;
    for (int k = 0; k < 100; ++k)
        lead_pairs += bytes_of({0xE2, 0x80, 0xE2, 0xE2, 0x80, thirds[k % 6]});
    texts.push_back({"fragments before characters", lead_pairs});
    for (const auto& [what, text] : texts)
        expect_body_writes(body, text, WindowPlan{}, product_of(render_directly(text), product), what);
}

// Generated texts of every size in generated_sizes() under every splitting plan.
inline void expect_generated_texts_hold(StreamBody body, RenderingProduct product) {
    constexpr std::uint64_t seeds[] = {1, 2, 3};
    for (std::uint64_t seed : seeds) {
        for (std::size_t size : generated_sizes()) {
            const std::string text = dense_text(seed * 1000003 + size, size);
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

// The plans of the differential tests: the splitting plans, windows of one
// byte on either side against whole buffers on the other, and sizes that move
// the window edges against each other.
inline const std::vector<WindowPlan>& differential_plans() {
    static const std::vector<WindowPlan> plans = [] {
        std::vector<WindowPlan> all = splitting_plans();
        all.push_back(WindowPlan{{1}, STREAM_BUFFER_SIZE});
        all.push_back(WindowPlan{{STREAM_BUFFER_SIZE}, 1});
        all.push_back(WindowPlan{{7, STREAM_BUFFER_SIZE, 13, 4093}, 4099});
        all.push_back(WindowPlan{{2, 1}, STREAM_BUFFER_SIZE - 1});
        all.push_back(WindowPlan{{150, 151, 149}, 64});
        return all;
    }();
    return plans;
}

// The fast body writes what the reference body writes, byte for byte and in
// the same output pieces, and reads every window whole as it does.
inline void expect_same_as_reference(StreamBody fast, StreamBody reference, std::string_view text,
                                     const WindowPlan& plan, const std::string& label) {
    const MemoryRun expected = run_body(reference, {text}, plan);
    const MemoryRun run = run_body(fast, {text}, plan);
    const std::string where = label + "; " + describe_plan(plan);
    if (run.output != expected.output)
        ADD_FAILURE() << where << ": " << describe_parting(run.output, expected.output, text);
    EXPECT_TRUE(run.pieces == expected.pieces)
        << where << ": " << run.pieces.size() << " pieces, the reference " << expected.pieces.size();
    EXPECT_EQ(count_codes(run, CHANNEL_IN1), count_codes(expected, CHANNEL_IN1)) << where;
    EXPECT_EQ(count_codes(run, CHANNEL_OUT), count_codes(expected, CHANNEL_OUT)) << where;
    EXPECT_EQ(run.codes.back(), YIELD_DONE) << where;
    EXPECT_EQ(run.body_status, expected.body_status) << where;
}

// Dense and prose-like texts, from a few bytes to several buffers, under
// every differential plan. Texts for one-byte windows stay small enough that
// a yield per byte is quick.
inline void expect_fast_body_matches_reference(StreamBody fast, StreamBody reference) {
    struct Text {
        std::string label;
        std::string bytes;
    };
    std::vector<Text> texts;
    for (std::uint64_t seed : {11u, 12u, 13u})
        for (std::size_t size : {5u, 130u, 4099u, 65536u + 2, 150000u})
            texts.push_back({"dense seed " + std::to_string(seed) + ", " + std::to_string(size) + " bytes",
                             dense_text(seed, size)});
    for (std::uint64_t seed : {21u, 22u})
        for (std::size_t size : {1000u, 65536u * 2 + 1, 300000u})
            texts.push_back({"prose seed " + std::to_string(seed) + ", " + std::to_string(size) + " bytes",
                             prose_text(seed, size)});
    for (const Text& text : texts) {
        for (const WindowPlan& plan : differential_plans()) {
            expect_same_as_reference(fast, reference, text.bytes, plan, text.label);
            if (::testing::Test::HasFailure())
                return; // one failing text says enough
        }
    }
}

#endif
