// log-project: the bodies' cases through the memory driver, then the program.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_project/log_project.h"
#include "memory_driver/memory_driver.h"
#include "runtime/exit_status.h"
#include "runtime/stream.h"
#include "support/program_runner.h"

namespace {

struct ProjectionCase {
    std::string first;
    std::string backward;
    std::string choice;
    bool mismatch;
};

const ProjectionCase projection_cases[] = {
    {"", "", "", false},
    {"0110", "1111", "0110", false},
    {"1000", "1001", "10", false},
    {"x1y", "1a1", "xy", false},      // other bytes are copied; 'a' selects nothing
    {"01", "10", "0", true},          // '1' against '0': the message, and the rest is dropped
    {"1", "z", "", false},            // a backward entry that is neither '0' nor '1'
    {"101101", "1011", "111", false}, // the first log is longer: ends with the backward log
    {"10", "1011", "1", false},       // the backward log is longer
    {"0110", "0110", "11", false},
    {"0\xff"
     "1",
     "111",
     "0\xff"
     "1",
     false}, // 0xFF is an ordinary byte
};

TEST(LogProjectBody, CasesInOneWindowAndInOneByteWindows) {
    for (const body_lists::NamedBody& body : log_project::bodies()) {
        for (const ProjectionCase& c : projection_cases) {
            for (const WindowPlan& plan : {WindowPlan{}, WindowPlan{{1}, 1}, WindowPlan{{2, 1}, 3}}) {
                const MemoryRun run = run_body(body.body, {c.first, c.backward}, plan);
                EXPECT_EQ(run.output, c.choice) << body.name << ": " << c.first << " / " << c.backward;
                EXPECT_EQ(run.body_status, c.mismatch ? STATUS_MISMATCH : 0)
                    << body.name << ": " << c.first << " / " << c.backward;
            }
        }
    }
}

TEST(LogProjectBody, ReadsOneMoreBackwardEntryAfterTheFirstLogEnds) {
    // First log "1", backward log "1" then 0xFF bytes: the body reads the
    // backward log once more after the first log has ended, then stops.
    const MemoryRun run = run_body(log_project::reference_body, {"1", "1xyz"}, WindowPlan{{1}, 64});
    EXPECT_EQ(run.output, "1");
    // IN1 (byte), IN2 (byte), IN1 (end), IN2 (one more byte), done.
    EXPECT_EQ(run.codes, (std::vector<int>{CHANNEL_IN1, CHANNEL_IN2, CHANNEL_IN1, CHANNEL_IN2, YIELD_DONE}));
}

TEST(LogProjectBody, OutputHoldsOneEntryPerBackwardOne) {
    std::string first, backward;
    std::size_t ones = 0;
    for (int i = 0; i < 3 * 65536 + 17; ++i) {
        const bool selected = (i * 7919) % 5 < 2;
        backward.push_back(selected ? '1' : '0');
        first.push_back(selected && i % 3 == 0 ? '1' : '0');
        ones += selected;
    }
    for (const body_lists::NamedBody& body : log_project::bodies()) {
        const MemoryRun run = run_body(body.body, {first, backward});
        EXPECT_EQ(run.output.size(), ones) << body.name;
        EXPECT_EQ(run.body_status, 0) << body.name;
    }
}

// ---- The program ------------------------------------------------------------------

TEST(LogProjectProgram, MismatchPrintsTheMessageKeepsTheEntriesBeforeItAndExitsFive) {
    TempDir dir;
    write_file(dir.file("origin"), "1101");
    write_file(dir.file("backward"), "1100");
    const ProgramResult result =
        run_program(program_path("log-project"), {dir.file("origin"), dir.file("backward"), dir.file("choice")});
    EXPECT_EQ(result.status, STATUS_MISMATCH);
    EXPECT_EQ(result.output, "Error: missing match in backward log.\n");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(read_file(dir.file("choice")), "11");
}

TEST(LogProjectProgram, AgreeingLogsAreSilent) {
    TempDir dir;
    write_file(dir.file("origin"), "1000");
    write_file(dir.file("backward"), "1001");
    const ProgramResult result =
        run_program(program_path("log-project"), {dir.file("origin"), dir.file("backward"), dir.file("choice")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_file(dir.file("choice")), "10");
}

} // namespace
