// Faults around the files of every filter, through the programs: a full
// disk, inputs that are folders, unreadable or fail while being read, and
// outputs that cannot be created. None of them may end in success.
#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/exit_status.h"
#include "runtime/stream.h"
#include "support/program_runner.h"
#include "support/texts.h"
#include "support/unprivileged_runner.h"
#include "tail_split.h"

namespace {

using Inputs = std::vector<std::string>;

constexpr std::uint64_t TEXT_SEED = 20240707;
// Inputs of one small window, and of several whole windows and a piece, so
// that a failing write comes at the final flush or in the middle of the run.
constexpr std::size_t SMALL = 1000;
constexpr std::size_t LARGE = 3 * STREAM_BUFFER_SIZE + 123;
constexpr const char* PRECIOUS = "contents that must survive";

Inputs one_text(std::size_t size) { return {dense_text(TEXT_SEED, size)}; }

// Two logs of one text: every entry of the backward log '1', so the choice
// log is as long as they are.
Inputs logs_to_project(std::size_t size) {
    std::string first(size, '0');
    for (std::size_t i = 0; i < size; i += 3)
        first[i] = '1';
    return {first, std::string(size, '1')};
}

// A text, a backward log and a choice log that replace every digraph; all
// three inputs are read to the text's end.
Inputs text_and_logs(std::size_t size) {
    return {dense_text(TEXT_SEED, size), std::string(size, '1'), std::string(size, '1')};
}

struct Filter {
    const char* name;
    const char* test_name;
    Inputs (*inputs)(std::size_t size); // valid inputs for an output of about `size` bytes
};

[[maybe_unused]] void PrintTo(const Filter& filter, std::ostream* out) { *out << filter.name; }

constexpr Filter filters[] = {
    {"typo-ascii", "TypoAscii", one_text},          {"typo-origins", "TypoOrigins", one_text},
    {"digraph-log", "DigraphLog", one_text},        {"log-project", "LogProject", logs_to_project},
    {"typo-restore", "TypoRestore", text_and_logs},
};

class FilterFaults : public ::testing::TestWithParam<Filter> {
protected:
    TempDir dir;
    std::string output = dir.file("output");

    // Writes `contents` into files in1, in2, ...; returns their names.
    std::vector<std::string> write_inputs(const Inputs& contents) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            names.push_back(dir.file("in" + std::to_string(i + 1)));
            std::filesystem::remove(names.back()); // it may have been made unwritable
            write_file(names.back(), contents[i]);
        }
        return names;
    }

    int run(std::vector<std::string> arguments, const std::string& output_name) {
        arguments.push_back(output_name);
        return run_program(program_path(GetParam().name), arguments).status;
    }

    std::size_t input_count() const { return GetParam().inputs(0).size(); }

    // Empty inputs (a body may then never read some of them) and small ones.
    std::vector<Inputs> input_variants() const { return {Inputs(input_count()), GetParam().inputs(SMALL)}; }
};

TEST_P(FilterFaults, AFullDiskIsStatusFour) {
    for (std::size_t size : {SMALL, LARGE}) {
        const std::vector<std::string> inputs = write_inputs(GetParam().inputs(size));
        EXPECT_EQ(run(inputs, "/dev/full"), STATUS_IO) << size << " bytes";
    }
}

// An output named by an open descriptor (/dev/stdout, /dev/fd/N) that is one
// of the inputs' open files would be emptied or grown as it is read:
// status 3, every input whole. A device as input and output is no such file.
TEST_P(FilterFaults, AnOutputThatIsAnInputsOpenFileIsStatusThree) {
    const Inputs contents = GetParam().inputs(SMALL);
    const std::string program = program_path(GetParam().name);
    for (std::size_t i = 0; i < contents.size(); ++i)
        for (const char* redirection : {"/dev/fd/7 7<>", "/dev/stdout >>", "/proc/self/fd/1 1<>"}) {
            const std::vector<std::string> inputs = write_inputs(contents);
            std::string line = program;
            for (const std::string& input : inputs)
                line += " " + input;
            line += " " + std::string(redirection) + inputs[i];
            const ProgramResult result = run_program("/bin/sh", {"-c", line});
            EXPECT_EQ(result.status, STATUS_OUTPUT) << line << ": " << result.errors;
            for (std::size_t k = 0; k < inputs.size(); ++k)
                EXPECT_EQ(read_file(inputs[k]), contents[k]) << line << ": input " << k + 1;
        }
    std::vector<std::string> devices(contents.size(), "/dev/null");
    EXPECT_NE(run(devices, "/dev/null"), STATUS_OUTPUT);
}

TEST_P(FilterFaults, AWriteOrCloseOfTheOutputThatFailsIsStatusFour) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    // strace makes one call on the output fail: the first write, a full
    // window with more to come, or the close, which is all that fclose does
    // on an unbuffered output.
    struct Injection {
        const char* call;
        const char* shows; // what the trace shows of the failed call
    } const injections[] = {
        {"write", ", 65536)"},
        {"close", "close("},
    };
    std::vector<std::string> arguments = write_inputs(GetParam().inputs(LARGE));
    arguments.push_back(output);
    for (const Injection& injection : injections) {
        const std::string call = injection.call;
        std::string trace;
        const ProgramResult result = run_program_traced(
            program_path(GetParam().name), arguments,
            {"-P", output, "-e", "trace=" + call, "-e", "inject=" + call + ":error=EIO:when=1"}, trace);
        EXPECT_EQ(result.status, STATUS_IO) << call;
        const std::size_t failed = trace.find("EIO (Input/output error) (INJECTED)");
        const std::size_t line = trace.rfind('\n', failed) + 1; // 0 for the first line
        EXPECT_TRUE(failed != std::string::npos &&
                    trace.substr(line, failed - line).find(injection.shows) != std::string::npos)
            << call << ":\n"
            << trace;
    }
}

TEST_P(FilterFaults, ASmallStackLimitIsRaisedOrStatusSixWithTheOutputKept) {
    // A soft limit of 256 KiB is raised and the program runs as always; a
    // hard one cannot be, and the program stops before it touches the output.
    std::vector<std::string> arguments = write_inputs(GetParam().inputs(LARGE));
    const std::string expected = dir.file("expected");
    ASSERT_EQ(run(arguments, expected), STATUS_OK);
    arguments.push_back(output);
    struct Limit {
        const char* ulimit;
        int status;
    } const limits[] = {
        {"ulimit -S -s 256", STATUS_OK},
        {"ulimit -s 256", STATUS_STACK},
    };
    for (const Limit& limit : limits) {
        write_file(output, PRECIOUS);
        std::vector<std::string> words = {"-c", std::string(limit.ulimit) + " && exec \"$@\"", "sh"};
        words.push_back(program_path(GetParam().name));
        words.insert(words.end(), arguments.begin(), arguments.end());
        const ProgramResult result = run_program("/bin/sh", words);
        EXPECT_EQ(result.status, limit.status) << limit.ulimit;
        EXPECT_EQ(result.output, "") << limit.ulimit;
        EXPECT_EQ(result.errors, "") << limit.ulimit;
        EXPECT_TRUE(read_file(output) == (limit.status == STATUS_OK ? read_file(expected) : PRECIOUS)) << limit.ulimit;
    }
}

TEST_P(FilterFaults, AFolderAsAnyInputIsRefusedAndTheOutputKept) {
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    for (const Inputs& contents : input_variants())
        for (std::size_t i = 0; i < input_count(); ++i) {
            std::vector<std::string> inputs = write_inputs(contents);
            inputs[i] = folder;
            write_file(output, PRECIOUS);
            EXPECT_EQ(run(inputs, output), STATUS_INPUT)
                << "input " << i + 1 << ", others of " << contents[0].size() << " bytes";
            EXPECT_EQ(read_file(output), PRECIOUS) << "input " << i + 1;
        }
}

TEST_P(FilterFaults, AnInputThatFailsWhileBeingReadIsStatusFour) {
    // A process's own memory file opens for reading, but its first page is
    // not mapped, so the first read fails. With these inputs every input is
    // read, so every one of them reaches the failure.
    for (std::size_t i = 0; i < input_count(); ++i) {
        std::vector<std::string> inputs = write_inputs(GetParam().inputs(SMALL));
        inputs[i] = "/proc/self/mem";
        EXPECT_EQ(run(inputs, output), STATUS_IO) << "input " << i + 1;
    }
}

TEST_P(FilterFaults, AReadErrorOfAnyInputIsStatusFourWithATrueBeginningOfTheOutput) {
    if (!strace_available())
        GTEST_SKIP() << "strace is not installed";
    // strace makes the first or the second read of one input fail with EIO.
    // What the program wrote before it is the beginning of its true output,
    // and nothing else: it does not take the failure for the end of the input.
    std::vector<std::string> inputs = write_inputs(GetParam().inputs(LARGE));
    const std::string expected_name = dir.file("expected");
    ASSERT_EQ(run(inputs, expected_name), STATUS_OK);
    const std::string expected = read_file(expected_name);
    inputs.push_back(output);
    for (std::size_t i = 0; i + 1 < inputs.size(); ++i)
        for (const char* when : {"1", "2"}) {
            const std::string what = "input " + std::to_string(i + 1) + ", read " + when;
            std::string trace;
            const ProgramResult result = run_program_traced(
                program_path(GetParam().name), inputs,
                {"-P", inputs[i], "-e", "trace=read", "-e", std::string("inject=read:error=EIO:when=") + when}, trace);
            EXPECT_EQ(result.status, STATUS_IO) << what;
            EXPECT_EQ(result.errors, "") << what;
            EXPECT_NE(trace.find("EIO (Input/output error) (INJECTED)"), std::string::npos) << what << ":\n" << trace;
            const std::string written = read_file(output);
            EXPECT_TRUE(written.size() < expected.size() && expected.compare(0, written.size(), written) == 0)
                << what << ": " << written.size() << " bytes, not the beginning of the " << expected.size()
                << " of the output";
        }
}

// The cases that need file permissions to bind the program.
class FilterPermissionFaults : public FilterFaults {
protected:
    UnprivilegedRunner user;

    void SetUp() override {
        if (!user.available())
            GTEST_SKIP() << "permission faults cannot be set up: " << user.why_not();
        user.give(dir.path().string());
        if (!user.can_reach(program_path(GetParam().name)))
            GTEST_SKIP() << "the unprivileged user cannot reach " << program_path(GetParam().name);
    }

    std::vector<std::string> write_inputs_for_user(const Inputs& contents) {
        std::vector<std::string> names = write_inputs(contents);
        for (const std::string& name : names)
            user.give(name);
        return names;
    }

    int run_as_user(std::vector<std::string> arguments, const std::string& output_name) {
        arguments.push_back(output_name);
        return user.run(program_path(GetParam().name), arguments).status;
    }
};

TEST_P(FilterPermissionFaults, AnUnreadableInputIsStatusTwoAndTheOutputKept) {
    for (const Inputs& contents : input_variants())
        for (std::size_t i = 0; i < input_count(); ++i) {
            const std::vector<std::string> inputs = write_inputs_for_user(contents);
            std::filesystem::permissions(inputs[i], std::filesystem::perms::none);
            write_file(output, PRECIOUS);
            user.give(output);
            EXPECT_EQ(run_as_user(inputs, output), STATUS_INPUT)
                << "input " << i + 1 << ", others of " << contents[0].size() << " bytes";
            EXPECT_EQ(read_file(output), PRECIOUS) << "input " << i + 1;
        }
}

TEST_P(FilterPermissionFaults, AnOutputThatCannotBeWrittenIsStatusThree) {
    const Inputs contents = GetParam().inputs(SMALL);
    const std::vector<std::string> inputs = write_inputs_for_user(contents);

    // In a folder without write permission: nothing can be created there.
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(locked);
    user.give(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(run_as_user(inputs, locked + "/output"), STATUS_OUTPUT);
    EXPECT_TRUE(std::filesystem::is_empty(locked));

    // An existing file without write permission keeps its contents.
    write_file(output, PRECIOUS);
    user.give(output);
    std::filesystem::permissions(output, std::filesystem::perms::owner_read);
    EXPECT_EQ(run_as_user(inputs, output), STATUS_OUTPUT);
    EXPECT_EQ(read_file(output), PRECIOUS);

    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(read_file(inputs[i]), contents[i]) << "input " << i + 1;
}

std::string filter_test_name(const ::testing::TestParamInfo<Filter>& info) { return info.param.test_name; }

INSTANTIATE_TEST_SUITE_P(Every, FilterFaults, ::testing::ValuesIn(filters), filter_test_name);
INSTANTIATE_TEST_SUITE_P(Every, FilterPermissionFaults, ::testing::ValuesIn(filters), filter_test_name);

TEST(TailSplitPermissionFaults, ASourceOrOutputThatCannotBeUsedIsStatusOneAndChangesNothing) {
    const UnprivilegedRunner user;
    if (!user.available())
        GTEST_SKIP() << "permission faults cannot be set up: " << user.why_not();
    if (!user.can_reach(program_path("tail-split")))
        GTEST_SKIP() << "the unprivileged user cannot reach " << program_path("tail-split");
    TempDir dir;
    user.give(dir.path().string());
    const std::string source = dir.file("source");
    const std::string output = dir.file("output");
    const std::string contents = std::string("prefix"
                                             "payload") +
                                 '\7' + std::string(3, '\0');
    const auto split = [&](const std::string& output_name) {
        return user.run(program_path("tail-split"), {source, output_name}).status;
    };
    namespace fs = std::filesystem;

    write_file(source, contents);
    user.give(source);
    for (const fs::perms source_perms : {fs::perms::none, fs::perms::owner_read}) { // cut needs writing
        fs::permissions(source, source_perms);
        EXPECT_EQ(split(output), TAIL_SPLIT_STATUS_OPEN) << static_cast<int>(source_perms);
        EXPECT_FALSE(file_exists(output));
    }
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);

    const std::string locked = dir.file("locked");
    fs::create_directory(locked);
    user.give(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(split(locked + "/output"), TAIL_SPLIT_STATUS_OPEN);
    EXPECT_TRUE(fs::is_empty(locked));

    write_file(output, PRECIOUS);
    user.give(output);
    fs::permissions(output, fs::perms::owner_read);
    EXPECT_EQ(split(output), TAIL_SPLIT_STATUS_OPEN);
    EXPECT_EQ(read_file(output), PRECIOUS);
    EXPECT_EQ(read_file(source), contents);
}

} // namespace
