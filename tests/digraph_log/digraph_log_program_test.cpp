// digraph-log as a user runs it: files in, a log file out.
#include <string>

#include <gtest/gtest.h>

#include "runtime/exit_status.h"
#include "runtime/stream.h"
#include "support/backward_oracle.h"
#include "support/program_runner.h"
#include "support/texts.h"

namespace {

// Runs the built digraph-log program on files in a temporary directory and judges it by its exit
// status and the log file it leaves behind.
class DigraphLogProgram : public ::testing::Test {
protected:
    // Must stay declared before the two paths, whose initializers call it.
    TempDir dir;
    std::string text = dir.file("text");
    std::string log = dir.file("log");

    int digraph_log(const std::vector<std::string>& arguments) {
        return run_program(program_path("digraph-log"), arguments).status;
    }
};

TEST_F(DigraphLogProgram, DigraphAcrossTheBlockBoundaryIsMarked) {
    // The two bytes of each digraph come in different 64 KiB reads.
    for (const std::string digraph : {"--", "<\"", "\">"}) {
        // One byte short of a block, so the digraph's first byte is at offset 65535 and its second
        // at 65536.
        std::string contents(STREAM_BUFFER_SIZE - 1, 'x');
        contents += digraph + "yz";
        write_file(text, contents);
        ASSERT_EQ(digraph_log({text, log}), STATUS_OK);
        // One entry per byte of text; only the digraph's first byte gets a '1'.
        std::string expected(contents.size(), '0');
        expected[STREAM_BUFFER_SIZE - 1] = '1';
        EXPECT_EQ(read_file(log), expected) << digraph;
    }
}

TEST_F(DigraphLogProgram, EmptyTextGivesAnEmptyLog) {
    write_file(text, "");
    // Old contents show that an empty result still replaces an existing log.
    write_file(log, "old contents");
    EXPECT_EQ(digraph_log({text, log}), STATUS_OK);
    EXPECT_TRUE(file_exists(log));
    EXPECT_EQ(read_file(log), "");
}

// With 127 entries held back, 65663 bytes (65536 + 127) are the fewest that fill an output window.
TEST_F(DigraphLogProgram, LogIsAsLongAsTheText) {
    // Around the delay window, the block size and the first full output window.
    for (std::size_t size : {1u, 127u, 128u, 129u, 65535u, 65536u, 65537u, 65663u, 65664u, 3u * 65536u + 200u}) {
        const std::string contents = mixed_text(size).substr(0, size);
        write_file(text, contents);
        ASSERT_EQ(digraph_log({text, log}), STATUS_OK) << size;
        EXPECT_EQ(read_file(log), expected_backward_log(contents)) << size;
    }
}

TEST_F(DigraphLogProgram, NeedsTwoFileNames) {
    write_file(text, "--");
    EXPECT_EQ(digraph_log({text}), STATUS_USAGE);
    EXPECT_EQ(digraph_log({dir.file("missing"), log}), STATUS_INPUT);
    // Covers both failed runs above: neither may create the log.
    EXPECT_FALSE(file_exists(log));
    EXPECT_EQ(digraph_log({text, text}), STATUS_OUTPUT);
    // The refused run must leave its input intact.
    EXPECT_EQ(read_file(text), "--");
}

} // namespace
