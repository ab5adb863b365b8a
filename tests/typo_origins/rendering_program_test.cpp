// typo-origins and typo-ascii as a user runs them: statuses, what happens to
// the files, and a real file of several buffers.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/exit_status.h"
#include "runtime/stream.h"
#include "support/program_runner.h"
#include "support/rendering_checks.h"
#include "support/rendering_oracle.h"
#include "support/texts.h"

namespace {

struct RenderingProgram {
    const char* name;
    RenderingProduct product;
};

// Names the parameter in test listings.
[[maybe_unused]] void PrintTo(const RenderingProgram& program, std::ostream* out) { *out << program.name; }

constexpr RenderingProgram programs[] = {
    {"typo-origins", RenderingProduct::origin_log},
    {"typo-ascii", RenderingProduct::ascii},
};

class RenderingPrograms : public ::testing::TestWithParam<RenderingProgram> {
protected:
    // Must stay declared before the two paths, whose initialisers call it. They are only names: no
    // file exists until a test or the program creates it.
    TempDir dir;
    std::string text = dir.file("text");
    std::string output = dir.file("output");

    ProgramResult run(const std::vector<std::string>& arguments) {
        return run_program(program_path(GetParam().name), arguments);
    }
    int status(const std::vector<std::string>& arguments) { return run(arguments).status; }
};

TEST_P(RenderingPrograms, Statuses) {
    // The literal is split because a hex escape takes every hex digit that follows, so the b would
    // otherwise become part of \x93.
    write_file(text, "a\xE2\x80\x93"
                     "b");
    EXPECT_EQ(status({}), STATUS_USAGE);
    EXPECT_EQ(status({text}), STATUS_USAGE);
    EXPECT_FALSE(file_exists(output));

    // With contents in place, a missing input also shows that the output is not emptied before the
    // text has been opened.
    write_file(output, "precious");
    EXPECT_EQ(status({dir.file("missing"), output}), STATUS_INPUT);
    EXPECT_EQ(read_file(output), "precious");

    EXPECT_EQ(status({text, dir.file("no/such/folder/output")}), STATUS_OUTPUT);
    // The same path twice must be refused before anything is truncated, which the read of the text
    // below confirms.
    EXPECT_EQ(status({text, text}), STATUS_OUTPUT);
    EXPECT_EQ(read_file(text), "a\xE2\x80\x93"
                               "b");

    // This device opens normally and fails each write with "no space left", so the error comes
    // after both files are open.
    EXPECT_EQ(status({text, "/dev/full"}), STATUS_IO);
    EXPECT_EQ(status({dir.path().string(), output}), STATUS_INPUT); // a folder is no text
    EXPECT_EQ(status({"/proc/self/mem", output}), STATUS_IO);       // opens, but reading fails
}

TEST_P(RenderingPrograms, EmptyTextGivesAnEmptyFile) {
    write_file(text, "");
    // Old contents tell an output that was emptied from one that was never touched.
    write_file(output, "old contents");
    const ProgramResult result = run({text, output});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(output), "");
}

TEST_P(RenderingPrograms, RealFileOfSeveralBuffersSilentlyAndExtraArgumentsIgnored) {
    // The 1000 bytes beyond three whole buffers make the program refill its input several times.
    const std::string bytes = dense_text(20240613, 3 * STREAM_BUFFER_SIZE + 1000);
    write_file(text, bytes);
    const ProgramResult result = run({text, output, dir.file("extra")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "");
    // Compared inside EXPECT_TRUE so that a failure does not print both long strings.
    EXPECT_TRUE(read_file(output) == product_of(render_directly(bytes), GetParam().product));
    EXPECT_FALSE(file_exists(dir.file("extra")));
}

INSTANTIATE_TEST_SUITE_P(Both, RenderingPrograms, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<RenderingProgram>& param_info) {
                             // Test name suffixes may not contain a dash, so the program names
                             // themselves cannot serve here.
                             return param_info.param.product == RenderingProduct::ascii ? std::string("TypoAscii")
                                                                                        : std::string("TypoOrigins");
                         });

} // namespace
