// The fast log-project bodies against the step-by-step reference, compared in
// everything the driver sees: the logs of prose-like texts, and random logs
// with stray bytes, mismatches at any place and logs of different lengths.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "digraph_log/digraph_log.h"
#include "log_project/log_project.h"
#include "support/differential.h"
#include "support/texts.h"

namespace {

void expect_like_the_reference(const std::string& first, const std::string& backward, const std::string& what) {
    for (const body_lists::NamedBody& body : body_lists::fast_bodies(log_project::bodies()))
        for (const WindowPlan& plan : differential_window_plans())
            expect_same_run(body.body, log_project::reference_body, {first, backward}, plan, what + ", " + body.name);
}

TEST(LogProjectFast, RunsLikeTheReferenceOnTheLogsOfProse) {
    const GeneratedTexts texts = generated_texts(3, 2 * STREAM_BUFFER_SIZE + 777);
    const std::string backward = run_body(digraph_log::reference_body, {texts.ascii}).output;
    expect_like_the_reference(texts.origin, backward, "prose");
    // Every digraph chosen: an output entry at every '1' of the backward log.
    expect_like_the_reference(backward, backward, "prose, backward log twice");
}

// Random logs: the backward log mostly '0' with `selected` percent of '1's
// and a few other bytes; the first log '1' or '0' where the backward log has
// '1' (now and then another byte), else '0' or another byte, and one '1'
// against a '0' at `mismatch` (none if npos).
std::pair<std::string, std::string> random_logs(std::mt19937& random, std::size_t size, std::size_t mismatch,
                                                unsigned selected) {
    std::string first(size, '0');
    std::string backward(size, '0');
    for (std::size_t i = 0; i < size; ++i) {
        const auto roll = static_cast<unsigned>(random() % 100);
        if (roll < selected) {
            backward[i] = '1';
            const auto entry = random() % 64;
            first[i] = entry == 0 ? '2' : entry == 1 ? '\0' : entry % 2 ? '1' : '0';
        } else if (roll < selected + 2) {
            backward[i] = roll == selected ? 'x' : '\xff';
            first[i] = random() % 2 ? '1' : 'y';
        } else if (roll < selected + 3) {
            first[i] = '\0';
        }
    }
    if (mismatch < size) {
        backward[mismatch] = '0';
        first[mismatch] = '1';
    }
    return {first, backward};
}

TEST(LogProjectFast, RunsLikeTheReferenceOnRandomLogs) {
    std::mt19937 random(99);
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u, 5000u, 70000u}) {
        for (std::size_t mismatch : {std::string::npos, std::size_t{0}, size / 2, size - 1, std::size_t{16}}) {
            auto [first, backward] = random_logs(random, size, mismatch, 12);
            const std::string what = std::to_string(size) + " entries, mismatch at " + std::to_string(mismatch);
            expect_like_the_reference(first, backward, what);
            // Logs of different lengths: either one may end first.
            expect_like_the_reference(first, backward.substr(0, size / 3), what + ", short backward log");
            expect_like_the_reference(first.substr(0, size / 3), backward, what + ", short first log");
        }
    }
}

// Logs where a third of the positions or more are selected, as in the logs
// of a dense text: blocks with many entries out, a few of them neither '0'
// nor '1'.
TEST(LogProjectFast, RunsLikeTheReferenceOnDenseLogs) {
    std::mt19937 random(33);
    for (unsigned selected : {33u, 60u, 97u}) {
        auto [first, backward] = random_logs(random, 3 * STREAM_BUFFER_SIZE + 100, std::string::npos, selected);
        expect_like_the_reference(first, backward, std::to_string(selected) + " percent selected");
    }
}

} // namespace
