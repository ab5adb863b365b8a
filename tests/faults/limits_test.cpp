// Every program under limits a little too low for it: an address space
// limit, and a stack size limit that a large environment or large arguments
// fill. A program either works as always or ends with STATUS_STACK before it
// opens a file, its destination and TMPDIR untouched; a signal is never the
// answer once the program itself runs.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/exit_status.h"
#include "support/child_deadline.h"
#include "support/program_runner.h"
#include "support/texts.h"
#include "tail_split.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* PRECIOUS = "contents that must survive";
// The loader's status when it cannot map a library or its data.
[[maybe_unused]] constexpr int LOADER_STATUS = 127;
// The address space limits tried, from below what the loader needs to well
// above what any program needs, in steps much finer than what the runtime
// reserves.
[[maybe_unused]] constexpr rlim_t ADDRESS_FROM = 1 << 20;
[[maybe_unused]] constexpr rlim_t ADDRESS_TO = 8 << 20;
[[maybe_unused]] constexpr rlim_t ADDRESS_STEP = 32 << 10;
// The stack size limit, and the sizes of environment or arguments put on it:
// up to a little less than the quarter of the limit that exec allows them.
constexpr rlim_t STACK_LIMIT = 1 << 20;
constexpr std::size_t LOAD_TO = 240 << 10;
#ifndef TYPOTRIP_EMULATED
constexpr std::size_t LOAD_STEP = 8 << 10;
#else
// An emulator gives the program a stack of its own, whatever the limit (see
// below): there no size is just too much, and a few sizes show that none breaks it.
constexpr std::size_t LOAD_STEP = 48 << 10;
#endif
constexpr std::size_t VARIABLE_SIZE = 100 << 10; // the load is split into variables of at most this size

// A program, its input files (made in the test's folder) and where it writes.
struct Program {
    const char* name;
    const char* test_name;
    std::vector<const char*> inputs; // files that the dense text and the programs make
    bool ignores_extra_arguments;    // the filters and tail-split read their names and ignore the rest
    bool says_why;                   // typo-pack and typo-unpack print a line for every failure
    bool maps_memory = false;        // typo-reapply: tables as large as its input, status 4 where they do not fit
};

[[maybe_unused]] void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program programs[] = {
    {"typo-ascii", "TypoAscii", {"text"}, true, false},
    {"typo-origins", "TypoOrigins", {"text"}, true, false},
    {"digraph-log", "DigraphLog", {"ascii"}, true, false},
    {"log-project", "LogProject", {"origin", "backward"}, true, false},
    {"typo-restore", "TypoRestore", {"ascii", "backward", "choice"}, true, false},
    {"typo-pack", "TypoPack", {"text"}, false, true},
    {"typo-unpack", "TypoUnpack", {"packed"}, false, true},
    {"typo-reapply", "TypoReapply", {"packed", "ascii"}, false, true, true},
    {"tail-split", "TailSplit", {"packed"}, true, false},
};

using Limit = std::pair<int, rlim_t>; // resource, soft and hard value

class Limits : public ::testing::TestWithParam<Program> {
protected:
    TempDir dir;
    std::string tmp = dir.file("tmp");
    std::string output = dir.file("output");
    std::map<std::string, std::string> files; // every input, by name
    std::string expected;                     // the output of a run without limits
    std::string expected_source;              // tail-split: its source after that run

    void SetUp() override {
        fs::create_directory(tmp);
        const std::string text = dense_text(20261225, 5000);
        write_file(dir.file("text"), text);
        const auto make = [&](const std::string& program, const std::vector<std::string>& arguments) {
            std::vector<std::string> names;
            for (const std::string& argument : arguments)
                names.push_back(dir.file(argument));
            ASSERT_EQ(run_program(program_path(program), names).status, STATUS_OK) << program;
        };
        make("typo-ascii", {"text", "ascii"});
        make("typo-origins", {"text", "origin"});
        make("digraph-log", {"ascii", "backward"});
        make("log-project", {"origin", "backward", "choice"});
        make("typo-pack", {"text", "packed"});
        for (const char* name : {"text", "ascii", "origin", "backward", "choice", "packed"})
            files[name] = read_file(dir.file(name));

        ASSERT_EQ(run({}, {}, {}), STATUS_OK);
        expected = read_file(output);
        expected_source = read_file(dir.file(GetParam().inputs[0]));
    }

    // Puts the inputs back as they were (tail-split cuts its source), and the
    // old contents into the destination.
    void prepare() {
        for (const auto& [name, bytes] : files)
            write_file(dir.file(name), bytes);
        write_file(output, PRECIOUS);
    }

    // Runs the program with `limits` set in the child before it starts it,
    // the environment and `extra` arguments added; gives its status.
    int run(const std::vector<Limit>& limits, const std::vector<std::string>& environment,
            const std::vector<std::string>& extra) {
        prepare();
        std::vector<std::string> words = {program_path(GetParam().name)};
        for (const char* input : GetParam().inputs)
            words.push_back(dir.file(input));
        words.push_back(output);
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<std::string> variables = {"TMPDIR=" + tmp};
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::string(*variable).rfind("TMPDIR=", 0) != 0)
                variables.push_back(*variable);
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const std::string errors = dir.file("errors");

        // vfork: the child only redirects, sets the limits and execs, and
        // under qemu's i386 emulation the child of a fork in a dynamically
        // linked program hangs.
        const pid_t pid = vfork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            const int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null, 0);
            dup2(null, 1);
            dup2(error_file, 2);
            for (const Limit& limit : limits) {
                const rlimit value{limit.second, limit.second};
                if (setrlimit(limit.first, &value) != 0)
                    _exit(126);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(126);
        }
        if (pid < 0)
            throw std::runtime_error("cannot start " + words[0]);
        const int status = exit_status_of(wait_child(pid, GetParam().name));
        last_errors = read_file(errors);
        fs::remove(errors);
        return status;
    }
    std::string last_errors;

    // After a run that did not work: everything as it was before it.
    void expect_untouched(const std::string& what) {
        EXPECT_EQ(read_file(output), PRECIOUS) << what;
        EXPECT_EQ(read_file(dir.file(GetParam().inputs[0])), files[GetParam().inputs[0]]) << what;
        EXPECT_TRUE(fs::is_empty(tmp)) << what;
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        std::set<std::string> before = {"tmp", "output"};
        for (const auto& [name, bytes] : files)
            before.insert(name);
        EXPECT_EQ(names, before) << what;
    }

    void expect_worked(const std::string& what) {
        EXPECT_TRUE(read_file(output) == expected) << what;
        EXPECT_TRUE(read_file(dir.file(GetParam().inputs[0])) == expected_source) << what;
        EXPECT_TRUE(fs::is_empty(tmp)) << what;
    }

    // The trip programs say why in one line; the filters say nothing.
    void expect_stack_message(const std::string& what) {
        if (!GetParam().says_why) {
            EXPECT_EQ(last_errors, "") << what;
        } else {
            EXPECT_TRUE(last_errors.rfind(std::string(GetParam().name) + ": ", 0) == 0 &&
                        last_errors.find('\n') == last_errors.size() - 1)
                << what << ": " << last_errors;
        }
    }

    bool runs_on_the_runtime() const { return std::string(GetParam().name) != "tail-split"; }
};

TEST_P(Limits, AnAddressSpaceLimitIsStatusSixOrWorksNeverASignal) {
#if defined(TYPOTRIP_SANITIZED) || defined(TYPOTRIP_EMULATED)
    GTEST_SKIP() << "the sanitizer and the emulator need far more address space than the program";
#else
    // Below some limit the system cannot even start the program: exec or the
    // loader fails. A signal there is the system's; from the first limit at
    // which the program or the loader answers, none is the program's.
    bool started = false;
    bool worked = false;
    int refused = 0;
    for (rlim_t limit = ADDRESS_FROM; limit <= ADDRESS_TO; limit += ADDRESS_STEP) {
        const int status = run({{RLIMIT_AS, limit}}, {}, {});
        const std::string what = "address space limit " + std::to_string(limit >> 10) + " KiB, status " +
                                 std::to_string(status) + ": " + last_errors;
        if (status > 128) {
            ASSERT_FALSE(started) << what;
            continue;
        }
        started = true;
        if (status == STATUS_OK) {
            worked = true;
            expect_worked(what);
            continue;
        }
        ASSERT_FALSE(worked) << "worked with less: " << what;
        if (status == LOADER_STATUS) {
            EXPECT_NE(last_errors, "") << what; // the loader's message: a library or its data does not fit
        } else if (GetParam().maps_memory && status == STATUS_IO) {
            EXPECT_NE(last_errors.find(": memory: "), std::string::npos) << what; // its tables do not fit
        } else if (runs_on_the_runtime()) {
            ASSERT_EQ(status, STATUS_STACK) << what;
            expect_stack_message(what);
            ++refused;
        } else {
            // tail-split has no runtime to reserve for: it cannot open a file.
            ASSERT_EQ(status, TAIL_SPLIT_STATUS_OPEN) << what;
        }
        expect_untouched(what);
    }
    EXPECT_TRUE(worked) << "not even with " << (ADDRESS_TO >> 10) << " KiB";
    if (runs_on_the_runtime()) {
        EXPECT_GT(refused, 0) << "no limit was just too low";
    }
#endif
}

TEST_P(Limits, AStackFilledByTheEnvironmentOrArgumentsIsStatusSixOrWorks) {
    struct Load {
        const char* what;
        bool in_arguments;
    };
    const Load loads[] = {{"environment", false}, {"arguments", true}};
    for (const Load& load : loads) {
        if (load.in_arguments && !GetParam().ignores_extra_arguments)
            continue; // its two names are all it takes
        bool worked = false;
        bool refused = false;
        for (std::size_t size = 0; size <= LOAD_TO; size += LOAD_STEP) {
            std::vector<std::string> pieces;
            for (std::size_t left = size; left != 0;) {
                const std::size_t piece = left < VARIABLE_SIZE ? left : VARIABLE_SIZE;
                pieces.push_back("TYPOTRIP_LOAD" + std::to_string(pieces.size()) + "=" + std::string(piece, 'x'));
                left -= piece;
            }
            const int status = load.in_arguments ? run({{RLIMIT_STACK, STACK_LIMIT}}, {}, pieces)
                                                 : run({{RLIMIT_STACK, STACK_LIMIT}}, pieces, {});
            const std::string what = std::string(load.what) + " of " + std::to_string(size >> 10) +
                                     " KiB under a stack size limit of 1 MiB, status " + std::to_string(status) + ": " +
                                     last_errors;
            if (status == STATUS_OK) {
                expect_worked(what);
                worked = true;
                continue;
            }
            ASSERT_EQ(status, STATUS_STACK) << what;
            ASSERT_TRUE(runs_on_the_runtime()) << what;
            expect_stack_message(what);
            expect_untouched(what);
            refused = true;
        }
        EXPECT_TRUE(worked) << load.what;
        // An emulator gives the program a stack of its own (qemu-user: 8 MiB
        // at least), whatever the limit: there the program may always work.
#ifndef TYPOTRIP_EMULATED
        if (runs_on_the_runtime()) {
            EXPECT_TRUE(refused) << "a stack full of " << load.what << " was not too full";
        }
#else
        (void)refused;
#endif
    }
}

std::string program_test_name(const ::testing::TestParamInfo<Program>& info) { return info.param.test_name; }

INSTANTIATE_TEST_SUITE_P(Every, Limits, ::testing::ValuesIn(programs), program_test_name);

} // namespace
