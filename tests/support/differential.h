// Holding a fast body to its step-by-step reference: the same run through the
// memory driver, compared in everything the driver sees, under window plans
// from one byte up.
#ifndef TYPOTRIP_TESTS_DIFFERENTIAL_H
#define TYPOTRIP_TESTS_DIFFERENTIAL_H

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "memory_driver/memory_driver.h"

// Fixed plans around the interesting sizes (one byte, vector widths, the
// delay window, the full 64 KiB), then seeded random ones.
inline std::vector<WindowPlan> differential_window_plans() {
    std::vector<WindowPlan> plans = {
        WindowPlan{},
        WindowPlan{{1}, 1},
        WindowPlan{{1}, STREAM_BUFFER_SIZE},
        WindowPlan{{STREAM_BUFFER_SIZE}, 1},
        WindowPlan{{2, 1}, 3},
        WindowPlan{{15, 16, 17, 31, 32, 33}, 16},
        WindowPlan{{127, 1, 128, 2, 255, 256, 3}, 5},
        WindowPlan{{4096}, 100},
        WindowPlan{{STREAM_BUFFER_SIZE - 1, 1, 7}, STREAM_BUFFER_SIZE - 1},
    };
    std::mt19937 random(20240611);
    for (int i = 0; i < 12; ++i) {
        WindowPlan plan;
        plan.input_windows.clear();
        const int count = 1 + static_cast<int>(random() % 5);
        for (int w = 0; w < count; ++w)
            plan.input_windows.push_back(static_cast<std::uint32_t>(1 + random() % (i % 2 == 0 ? 40 : 3000)));
        plan.output_window = static_cast<std::uint32_t>(1 + random() % (i % 3 == 0 ? 20 : 5000));
        plans.push_back(plan);
    }
    return plans;
}

inline std::string describe(const WindowPlan& plan) {
    std::string text = "input windows";
    for (std::uint32_t size : plan.input_windows)
        text += " " + std::to_string(size);
    return text + ", output window " + std::to_string(plan.output_window);
}

// Where two sequences first differ, for a short failure message.
template <typename Sequence>
std::string first_difference(const Sequence& actual, const Sequence& expected) {
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(i);
}

// Runs both bodies and compares the output, the codes with the input counts
// at each, the output pieces and the status.
inline void expect_same_run(StreamBody body, StreamBody reference, const std::vector<std::string_view>& inputs,
                            const WindowPlan& plan, const std::string& what) {
    const MemoryRun expected = run_body(reference, inputs, plan);
    const MemoryRun actual = run_body(body, inputs, plan);
    const std::string where = what + "; " + describe(plan);
    EXPECT_TRUE(actual.output == expected.output)
        << "output: " << first_difference(actual.output, expected.output) << "; " << where;
    EXPECT_TRUE(actual.codes == expected.codes)
        << "codes: " << first_difference(actual.codes, expected.codes) << "; " << where;
    EXPECT_TRUE(actual.delivered_before_code == expected.delivered_before_code)
        << "input counts: " << first_difference(actual.delivered_before_code, expected.delivered_before_code) << "; "
        << where;
    EXPECT_TRUE(actual.pieces == expected.pieces)
        << "pieces: " << first_difference(actual.pieces, expected.pieces) << "; " << where;
    EXPECT_EQ(actual.body_status, expected.body_status) << where;
}

#endif
