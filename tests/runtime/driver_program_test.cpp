// The filter driver as a user meets it, through log-project: command line,
// exit statuses, and what happens to the files on each path.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "runtime/exit_status.h"
#include "runtime/stream.h"
#include "support/program_runner.h"

namespace {

// Runs log-project as a separate process on files in a temporary directory and checks its exit
// status and what became of the files. Each test writes its inputs, calls the helper, which hands
// back only the status, and then inspects the output path or the inputs. gtest builds a new
// fixture for each test, while calls within one test share its files.
class DriverProgram : public ::testing::Test {
protected:
    TempDir dir;
    // The paths are built from dir, so dir must stay declared before them: members are initialised
    // in declaration order.
    std::string first = dir.file("first");
    std::string backward = dir.file("backward");
    std::string choice = dir.file("choice");

    int project(const std::vector<std::string>& arguments) {
        return run_program(program_path("log-project"), arguments).status;
    }
};

TEST_F(DriverProgram, TooFewArgumentsIsStatusOneAndCreatesNothing) {
    write_file(first, "1");
    write_file(backward, "1");
    EXPECT_EQ(project({}), STATUS_USAGE);
    EXPECT_EQ(project({first, backward}), STATUS_USAGE);
    EXPECT_FALSE(file_exists(choice));
}

TEST_F(DriverProgram, MissingInputIsStatusTwoAndLeavesTheOutputAlone) {
    write_file(backward, "1");
    // Known contents reveal an output that was truncated before both inputs had opened.
    write_file(choice, "precious");
    EXPECT_EQ(project({first, backward, choice}), STATUS_INPUT);
    write_file(first, "1");
    EXPECT_EQ(project({first, dir.file("nothing"), choice}), STATUS_INPUT);
    EXPECT_EQ(read_file(choice), "precious");
    EXPECT_EQ(project({dir.file("a"), dir.file("b"), dir.file("new")}), STATUS_INPUT);
    EXPECT_FALSE(file_exists(dir.file("new")));
}

TEST_F(DriverProgram, UnopenableOutputIsStatusThree) {
    write_file(first, "1");
    write_file(backward, "1");
    EXPECT_EQ(project({first, backward, dir.file("no/such/folder/choice")}), STATUS_OUTPUT);
    // A directory exists but cannot be opened for writing.
    EXPECT_EQ(project({first, backward, dir.path().string()}), STATUS_OUTPUT);
}

TEST_F(DriverProgram, OutputNamingAnInputIsRefusedAndTheInputKept) {
    write_file(first, "0110");
    write_file(backward, "1111");
    EXPECT_EQ(project({first, backward, first}), STATUS_OUTPUT);
    EXPECT_EQ(project({first, backward, backward}), STATUS_OUTPUT);
    // A hard link is another name for the same file, so comparing path strings would not find the
    // clash.
    ASSERT_EQ(link(first.c_str(), dir.file("hard-link").c_str()), 0);
    EXPECT_EQ(project({first, backward, dir.file("hard-link")}), STATUS_OUTPUT);
    EXPECT_EQ(read_file(first), "0110");
    EXPECT_EQ(read_file(backward), "1111");
}

TEST_F(DriverProgram, WriteFailureIsStatusFour) {
    // 200000 bytes is more than three buffers of 65536, so writing starts before the input ends.
    write_file(first, std::string(200000, '1'));
    write_file(backward, std::string(200000, '1'));
    EXPECT_EQ(project({first, backward, "/dev/full"}), STATUS_IO); // full windows
    write_file(first, "1");
    write_file(backward, "1");
    EXPECT_EQ(project({first, backward, "/dev/full"}), STATUS_IO); // only the closing write
}

TEST_F(DriverProgram, ReadFailureIsStatusFour) {
    // A process's own memory file opens, but reading its first page fails.
    write_file(backward, "1");
    EXPECT_EQ(project({"/proc/self/mem", backward, choice}), STATUS_IO);
}

TEST_F(DriverProgram, EmptyInputsGiveAnEmptyOutput) {
    write_file(first, "");
    write_file(backward, "");
    // No byte is written for empty inputs, so the old contents go only if the output is truncated
    // on opening.
    write_file(choice, "old contents");
    EXPECT_EQ(project({first, backward, choice}), 0);
    EXPECT_TRUE(file_exists(choice));
    EXPECT_EQ(read_file(choice), "");
}

TEST_F(DriverProgram, WholeBuffersAndExtraArgumentsIgnored) {
    // Inputs of exactly one buffer; an output of exactly one buffer and of
    // one buffer and a byte.
    for (std::size_t size : {std::size_t{STREAM_BUFFER_SIZE}, std::size_t{STREAM_BUFFER_SIZE} + 1}) {
        std::string log(size, '0');
        // The single 1 at the very end shows whether the last byte, on either side of the buffer
        // boundary, got through; with backward all ones the output equals the first log.
        log[size - 1] = '1';
        write_file(first, log);
        write_file(backward, std::string(size, '1'));
        EXPECT_EQ(project({first, backward, choice, "extra", "arguments"}), 0);
        EXPECT_EQ(read_file(choice), log);
        EXPECT_FALSE(file_exists("extra"));
    }
}

TEST_F(DriverProgram, OutputIsWrittenInWholeBuffers) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    // 2 * 65536 + 100 = 131172 bytes, hence two full writes and one of 100; an additional empty
    // write would fail the comparison too.
    const std::size_t size = 2 * STREAM_BUFFER_SIZE + 100;
    write_file(first, std::string(size, '1'));
    write_file(backward, std::string(size, '1'));
    std::vector<std::string> writes;
    ASSERT_EQ(run_program_counting_writes(program_path("log-project"), {first, backward, choice}, writes).status, 0);
    EXPECT_EQ(writes, (std::vector<std::string>{"65536", "65536", "100"}));
}

} // namespace
