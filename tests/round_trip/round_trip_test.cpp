// The whole round trip: a typographic text through its ASCII form and logs
// and back, as bodies under the memory driver and as programs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "digraph_log/digraph_log.h"
#include "log_project/log_project.h"
#include "memory_driver/memory_driver.h"
#include "support/program_runner.h"
#include "support/texts.h"
#include "typo_ascii/typo_ascii.h"
#include "typo_origins/typo_origins.h"
#include "typo_restore/typo_restore.h"

namespace {

// Turns a text into its ASCII form and logs with four filters, rebuilds it with a fifth and
// expects the original back, first as bodies in memory, then as programs joined by files. The text
// feeds the ASCII form and the origin log separately; the backward log comes from the ASCII form
// alone, the choice log from origin and backward. The restoring step gets neither the text nor the
// origin log.
std::string round_trip_of_bodies(const std::string& text, const WindowPlan& plan) {
    const MemoryRun ascii = run_body(typo_ascii::filter_body, {text}, plan);
    const MemoryRun origin = run_body(typo_origins::filter_body, {text}, plan);
    const MemoryRun backward = run_body(digraph_log::filter_body, {ascii.output}, plan);
    const MemoryRun choice = run_body(log_project::filter_body, {origin.output, backward.output}, plan);
    // EXPECT, because gtest's ASSERT cannot be used in a function that returns a string; after a
    // failure the restore still runs.
    EXPECT_EQ(origin.output.size(), ascii.output.size());
    EXPECT_EQ(choice.body_status, 0);
    return run_body(typo_restore::filter_body, {ascii.output, backward.output, choice.output}, plan).output;
}

TEST(RoundTrip, BodiesRebuildGeneratedTextsUnderEveryWindowPlan) {
    // The braced list gives the input window sizes, the number after it the output window size, so
    // {1}, 1 puts a boundary after every byte.
    const WindowPlan plans[] = {WindowPlan{}, WindowPlan{{1}, 1}, WindowPlan{{3, 1, 2}, 7}, WindowPlan{{127}, 129}};
    std::uint64_t seed = 1;
    for (std::size_t size : {0u, 1u, 2u, 3u, 127u, 128u, 129u, 255u, 256u, 1000u, 5000u}) {
        for (const WindowPlan& plan : plans) {
            const std::string text = dense_text(seed++, size);
            // The seed has already moved on, hence the minus 1.
            ASSERT_EQ(round_trip_of_bodies(text, plan), text) << "size " << size << ", seed " << seed - 1;
        }
    }
}

TEST(RoundTrip, BodiesRebuildTextsAcrossTheBufferSize) {
    std::uint64_t seed = 100;
    for (std::size_t size : {65535u, 65536u, 65537u, 3u * 65536u + 5u}) {
        const std::string text = dense_text(seed++, size);
        ASSERT_EQ(round_trip_of_bodies(text, WindowPlan{}), text) << "size " << size;
        // Neither 4093 nor 65521 divides 65536, so windows end away from the buffer boundaries.
        ASSERT_EQ(round_trip_of_bodies(text, WindowPlan{{4093}, 65521}), text) << "size " << size;
    }
}

TEST(RoundTrip, ProgramsRebuildTextsSilentlyWithStatusZero) {
    TempDir dir;
    const std::string text = dir.file("text"), ascii = dir.file("ascii"), origin = dir.file("origin"),
                      backward = dir.file("backward"), choice = dir.file("choice"), restored = dir.file("restored");
    std::uint64_t seed = 500;
    for (std::size_t size : {0u, 1u, 128u, 129u, 65535u, 65536u, 65537u, 300000u}) {
        const std::string original = dense_text(seed++, size);
        write_file(text, original);
        // Order matters: each program reads files that earlier entries wrote, and its last
        // argument is its output.
        const std::vector<std::pair<std::string, std::vector<std::string>>> chain = {
            {"typo-ascii", {text, ascii}},
            {"typo-origins", {text, origin}},
            {"digraph-log", {ascii, backward}},
            {"log-project", {origin, backward, choice}},
            {"typo-restore", {ascii, backward, choice, restored}},
        };
        for (const auto& [program, arguments] : chain) {
            const ProgramResult result = run_program(program_path(program), arguments);
            ASSERT_EQ(result.status, 0) << program << ", size " << size;
            ASSERT_EQ(result.output, "") << program << ", size " << size;
        }
        ASSERT_EQ(read_file(restored), original) << "size " << size;
    }
}

} // namespace
