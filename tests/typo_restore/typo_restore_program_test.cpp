// The program typo-restore as a user runs it: its command line, statuses and
// real texts through files.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/exit_status.h"
#include "runtime/stream.h"
#include "support/program_runner.h"

namespace {

// The ASCII form of one line, its backward log, a choice log that keeps the
// literal "--" of x--y, and the typographic line it restores to.
const std::string ascii_line = "<\"Hi\"> -- a ``test'' == x--y\n";
const std::string backward_line = "10001001000010000010010001000";
const std::string choice_line = "1111110";
const std::string typographic_line = "\u201CHi\u201D \u2013 a \u2018test\u2019 \u2014 x--y\n";

class RestoreProgram : public ::testing::Test {
protected:
    TempDir dir;
    std::string text = dir.file("text");
    std::string backward = dir.file("backward");
    std::string choice = dir.file("choice");
    std::string restored = dir.file("restored");

    void write_inputs(const std::string& text_bytes, const std::string& backward_bytes,
                      const std::string& choice_bytes) {
        write_file(text, text_bytes);
        write_file(backward, backward_bytes);
        write_file(choice, choice_bytes);
    }

    int restore(const std::vector<std::string>& arguments) {
        const ProgramResult result = run_program(program_path("typo-restore"), arguments);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "");
        return result.status;
    }
};

TEST_F(RestoreProgram, FewerThanFourNamesIsStatusOneAndCreatesNothing) {
    write_inputs(ascii_line, backward_line, choice_line);
    EXPECT_EQ(restore({}), STATUS_USAGE);
    EXPECT_EQ(restore({text, backward, choice}), STATUS_USAGE);
    const auto entries =
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 3);
}

TEST_F(RestoreProgram, EveryInputMustExistEvenWhereItIsNeverRead) {
    // An empty text reads neither log, yet both must be there.
    for (const std::string* missing : {&text, &backward, &choice}) {
        write_inputs("", "1", "1");
        write_file(restored, "precious");
        std::filesystem::remove(*missing);
        EXPECT_EQ(restore({text, backward, choice, restored}), STATUS_INPUT) << *missing;
        EXPECT_EQ(read_file(restored), "precious");
    }
}

TEST_F(RestoreProgram, UnopenableOutputIsStatusThree) {
    write_inputs(ascii_line, backward_line, choice_line);
    EXPECT_EQ(restore({text, backward, choice, dir.file("no/such/folder/restored")}), STATUS_OUTPUT);
}

TEST_F(RestoreProgram, EmptyTextGivesAnEmptyOutput) {
    write_inputs("", "111", "111");
    write_file(restored, "old contents");
    EXPECT_EQ(restore({text, backward, choice, restored}), STATUS_OK);
    EXPECT_EQ(read_file(restored), "");
}

TEST_F(RestoreProgram, RestoresTheTypographicText) {
    write_inputs(ascii_line, backward_line, choice_line);
    EXPECT_EQ(restore({text, backward, choice, restored, "extra"}), STATUS_OK);
    EXPECT_EQ(read_file(restored), typographic_line);
}

TEST_F(RestoreProgram, RestoresAcrossInputBuffers) {
    // The padding puts the first digraph's bytes on both sides of the first
    // buffer boundary of the text and the backward log; the choice log's
    // boundaries fall elsewhere.
    const std::size_t padding = STREAM_BUFFER_SIZE - 1;
    const std::size_t lines = 20000;
    std::string ascii(padding, 'a'), backward_log(padding, '0'), choice_log, expected(padding, 'a');
    for (std::size_t i = 0; i < lines; ++i) {
        ascii += ascii_line;
        backward_log += backward_line;
        choice_log += choice_line;
        expected += typographic_line;
    }
    write_inputs(ascii, backward_log, choice_log);
    EXPECT_EQ(restore({text, backward, choice, restored}), STATUS_OK);
    const std::string output = read_file(restored);
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected); // no diff of half a megabyte on failure
}

TEST_F(RestoreProgram, OutputIsWrittenInWholeBuffers) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    // The replacement makes the output one byte longer than the text.
    const std::size_t output_size = 2 * STREAM_BUFFER_SIZE + 100;
    const std::string ascii = "--" + std::string(output_size - 3, 'a');
    write_inputs(ascii, "1" + std::string(ascii.size() - 1, '0'), "1");
    std::vector<std::string> writes;
    ASSERT_EQ(
        run_program_counting_writes(program_path("typo-restore"), {text, backward, choice, restored}, writes).status,
        0);
    EXPECT_EQ(read_file(restored), "\u2013" + ascii.substr(2));
    EXPECT_EQ(writes, (std::vector<std::string>{"65536", "65536", "100"}));
}

} // namespace
