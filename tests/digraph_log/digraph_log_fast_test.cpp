// The fast digraph-log bodies against the step-by-step reference: the
// marking loops against each other on every length and alignment, and whole
// runs compared in everything the driver sees, on dense and on prose-like
// texts under many window plans.
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "digraph_log/digraph_log.h"
#include "digraph_log/digraph_marks.h"
#include "support/backward_oracle.h"
#include "support/differential.h"
#include "support/guarded_bytes.h"
#include "support/texts.h"

namespace {

TEST(DigraphMarks, EveryFormMarksLikeTheDefinition) {
    // Offsets and lengths around the block size, so that every form runs its
    // tail and its blocks at every alignment. The bytes and the entries end
    // at a page without access: a loop that reads bytes[n + 1] or writes
    // entries[n] faults.
    const std::string text = dense_text(7, 300) + mixed_text(300);
    const std::string log = expected_backward_log(text);
    for (const auto& [form, mark] : digraph_log::mark_forms()) {
        if (!vectors::form_runs(form))
            continue;
        for (std::size_t n = 0; n < 200; ++n) {
            GuardedBytes bytes(n + 1);
            GuardedBytes entries(n);
            for (std::size_t from = 0; from < 40 && from + n + 1 <= text.size(); ++from) {
                std::memcpy(bytes.data(), text.data() + from, n + 1);
                std::memset(entries.data(), '?', n);
                mark(bytes.data(), n, entries.data());
                ASSERT_EQ(entries.view(), log.substr(from, n))
                    << vectors::form_name(form) << " from " << from << ", " << n << " entries";
            }
        }
    }
}

TEST(DigraphLogFast, RunsLikeTheReferenceOnDenseTexts) {
    const std::vector<WindowPlan> plans = differential_window_plans();
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        for (std::size_t size : {0u, 1u, 2u, 16u, 33u, 127u, 128u, 129u, 255u, 256u, 257u, 5000u}) {
            const std::string text = dense_text(seed, size);
            const std::string what = "dense text " + std::to_string(seed) + ", " + std::to_string(size) + " bytes";
            for (const body_lists::NamedBody& body : body_lists::fast_bodies(digraph_log::bodies()))
                for (const WindowPlan& plan : plans)
                    expect_same_run(body.body, digraph_log::reference_body, {text}, plan, what + ", " + body.name);
        }
    }
}

TEST(DigraphLogFast, RunsLikeTheReferenceOnProse) {
    // Several 64 KiB windows, so that output windows fill in mid-window.
    const std::vector<WindowPlan> plans = differential_window_plans();
    for (const auto& [seed, size] :
         {std::pair<std::uint64_t, std::size_t>{1, 3 * STREAM_BUFFER_SIZE + 999}, {2, 70000}}) {
        const std::string text = generated_texts(seed, size).ascii;
        const std::string what = "prose " + std::to_string(seed);
        for (const body_lists::NamedBody& body : body_lists::fast_bodies(digraph_log::bodies()))
            for (const WindowPlan& plan : plans)
                expect_same_run(body.body, digraph_log::reference_body, {text}, plan, what + ", " + body.name);
        EXPECT_EQ(run_body(digraph_log::filter_body, {text}).output, expected_backward_log(text));
    }
}

} // namespace
