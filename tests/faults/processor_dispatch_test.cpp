// Every program on x86-64 processors older than this one, through
// qemu-x86_64: without AVX2 (Nehalem, which has POPCNT), without POPCNT
// either (Core 2), and with everything the emulator knows (no AVX-512, whose
// byte compress the native run takes where this processor has it). A vector
// form or instruction chosen without asking the processor ends in SIGILL
// there; any form that runs must give the bytes and the status of the native
// run.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_runner.h"
#include "support/texts.h"

namespace {

namespace fs = std::filesystem;

// Processor models of qemu-x86_64, with what they lack; two with AVX2 whose
// bit deposit the processor check judges apart: Haswell's pdep is used,
// EPYC's (AMD family 17h, microcode) is not; and Haswell without BMI2, which
// the AVX2 form needs too. (Less the features the emulator lacks and would
// warn of.)
[[maybe_unused]] constexpr const char* MODELS[] = {
    "Nehalem",
    "core2duo",
    "max",
    "Haswell,-pcid,-x2apic,-tsc-deadline,-hle,-invpcid,-rtm",
    "EPYC,-rdseed,-sha-ni,-fxsr-opt,-misalignsse,-3dnowprefetch,-osvw,-topoext,-nrip-save,-xsavec",
    "Haswell,-pcid,-x2apic,-tsc-deadline,-hle,-invpcid,-rtm,-bmi2",
};
// Several windows of each text, so that every program runs its vector form
// over whole windows and a piece.
[[maybe_unused]] constexpr std::size_t TEXT_SIZE = 300000;

// A program, its inputs (made from the text by the steps of the round trip)
// and the file it writes; tail-split also cuts its input.
struct Program {
    const char* name;
    const char* test_name;
    std::vector<const char*> inputs;
};

[[maybe_unused]] void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program programs[] = {
    {"typo-ascii", "TypoAscii", {"text"}},
    {"typo-origins", "TypoOrigins", {"text"}},
    {"digraph-log", "DigraphLog", {"ascii"}},
    {"log-project", "LogProject", {"origin", "backward"}},
    {"typo-restore", "TypoRestore", {"ascii", "backward", "choice"}},
    {"typo-pack", "TypoPack", {"text"}},
    {"typo-unpack", "TypoUnpack", {"packed"}},
    {"typo-reapply", "TypoReapply", {"packed", "ascii"}},
    {"tail-split", "TailSplit", {"packed"}},
};

class ProcessorDispatch : public ::testing::TestWithParam<Program> {
protected:
    TempDir dir;

    // The files of the round trip of `text`, made natively.
    void make_files(const std::string& text) {
        write_file(dir.file("text"), text);
        const auto make = [&](const std::string& program, const std::vector<std::string>& names) {
            std::vector<std::string> paths;
            for (const std::string& name : names)
                paths.push_back(dir.file(name));
            ASSERT_EQ(run_program(program_path(program), paths).status, 0) << program;
        };
        make("typo-ascii", {"text", "ascii"});
        make("typo-origins", {"text", "origin"});
        make("digraph-log", {"ascii", "backward"});
        make("log-project", {"origin", "backward", "choice"});
        make("typo-pack", {"text", "packed"});
    }

    // Runs the program on copies of its inputs, natively or through the
    // emulator as `model`; gives status, output and the first input after.
    struct Run {
        int status;
        std::string errors;
        std::string output;
        std::string first_input;
    };
    Run run(const std::string& model) {
        const std::string work = dir.file("run-" + model);
        fs::create_directory(work);
        std::vector<std::string> arguments;
#ifdef TYPOTRIP_QEMU_X86_64
        // A program that the emulator sees die leaves no core file behind.
        if (!model.empty())
            arguments = {"-c",  "ulimit -c 0 && exec \"$@\"", "sh", TYPOTRIP_QEMU_X86_64, "-cpu",
                         model, program_path(GetParam().name)};
#endif
        for (const char* input : GetParam().inputs) {
            fs::copy_file(dir.file(input), work + "/" + input, fs::copy_options::overwrite_existing);
            arguments.push_back(work + "/" + input);
        }
        arguments.push_back(work + "/output");
#ifdef TYPOTRIP_QEMU_X86_64
        const std::string program = model.empty() ? program_path(GetParam().name) : "/bin/sh";
#else
        const std::string program = program_path(GetParam().name);
#endif
        const ProgramResult result = run_program(program, arguments);
        Run done{result.status, result.errors, read_file(work + "/output"),
                 read_file(work + "/" + GetParam().inputs[0])};
        fs::remove_all(work);
        return done;
    }
};

TEST_P(ProcessorDispatch, OlderProcessorsGiveTheBytesOfTheNativeRun) {
#ifndef TYPOTRIP_QEMU_X86_64
    GTEST_SKIP() << "not a native x86-64 build with qemu-x86_64 (or a sanitizer build)";
#else
    struct Text {
        const char* what;
        std::string bytes;
    } const texts[] = {
        {"dense", dense_text(20261225, TEXT_SIZE)},
        {"prose", prose_text(20261225, TEXT_SIZE)},
    };
    for (const Text& text : texts) {
        make_files(text.bytes);
        const Run native = run("");
        ASSERT_EQ(native.status, 0) << text.what << ": " << native.errors;
        for (const char* model : MODELS) {
            const Run emulated = run(model);
            const std::string what = std::string(text.what) + " text on " + model;
            EXPECT_EQ(emulated.status, native.status) << what << ": " << emulated.errors;
            EXPECT_EQ(emulated.errors, "") << what;
            EXPECT_TRUE(emulated.output == native.output) << what << ": the output differs";
            EXPECT_TRUE(emulated.first_input == native.first_input) << what << ": the input differs after the run";
        }
    }
#endif
}

std::string program_test_name(const ::testing::TestParamInfo<Program>& info) { return info.param.test_name; }

INSTANTIATE_TEST_SUITE_P(Every, ProcessorDispatch, ::testing::ValuesIn(programs), program_test_name);

} // namespace
