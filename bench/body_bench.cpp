// Microbenchmarks: every filter body run from memory through the memory
// driver (64 KiB windows, as the programs get them), in bytes of input per
// second, each beside a memcpy of the same bytes.
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "digraph_log/digraph_log.h"
#include "log_project/log_project.h"
#include "memory_driver/memory_driver.h"
#include "support/texts.h"
#include "typo_ascii/typo_ascii.h"
#include "typo_origins/typo_origins.h"
#include "typo_pack/typo_pack.h"
#include "typo_restore/typo_restore.h"
#include "typo_unpack/typo_unpack.h"

namespace {

constexpr std::uint64_t TEXT_SEED = 1;
constexpr std::size_t TEXT_SIZE = 4 << 20;

struct Inputs {
    GeneratedTexts texts = generated_texts(TEXT_SEED, TEXT_SIZE);
    std::string backward;
    std::string choice;
    Inputs() {
        backward = run_body(digraph_log::filter_body, {texts.ascii}).output;
        choice = run_body(log_project::filter_body, {texts.origin, backward}).output;
    }
};

const Inputs& inputs() {
    static const Inputs shared;
    return shared;
}

std::size_t total_size(const std::vector<std::string_view>& parts) {
    std::size_t n = 0;
    for (std::string_view part : parts)
        n += part.size();
    return n;
}

void run_filter_body(benchmark::State& state, StreamBody body, std::vector<std::string_view> parts, WindowPlan plan) {
    for (auto _ : state) {
        MemoryRun run = run_body(body, parts, plan);
        benchmark::DoNotOptimize(run.output.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total_size(parts)));
}

void run_memcpy(benchmark::State& state, std::vector<std::string_view> parts) {
    std::vector<char> destination(total_size(parts));
    for (auto _ : state) {
        char* to = destination.data();
        for (std::string_view part : parts) {
            std::memcpy(to, part.data(), part.size());
            to += part.size();
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total_size(parts)));
}

std::vector<std::string_view> ascii_parts() { return {inputs().texts.ascii}; }
std::vector<std::string_view> text_parts() { return {inputs().texts.text}; }
std::vector<std::string_view> projection_parts() { return {inputs().texts.origin, inputs().backward}; }
std::vector<std::string_view> restore_parts() { return {inputs().texts.ascii, inputs().backward, inputs().choice}; }
std::vector<std::string_view> unpack_parts() { return {inputs().texts.ascii, inputs().choice}; }

// The programs' windows, and typo-pack's choice log in a second output.
WindowPlan one_output() { return {}; }
WindowPlan two_outputs() {
    WindowPlan plan;
    plan.second_output_window = STREAM_BUFFER_SIZE;
    return plan;
}

// Every body of every filter, as the filter lists them: "reference" is the
// step-by-step body that the tests hold the others to, the rest are the fast
// body in each vector form this machine runs; the program runs the last.
struct FilterRow {
    const char* name;
    std::span<const body_lists::NamedBody> (*bodies)();
    std::vector<std::string_view> (*parts)();
    WindowPlan (*plan)();
};

const FilterRow filter_rows[] = {
    {"digraph-log", digraph_log::bodies, ascii_parts, one_output},
    {"log-project", log_project::bodies, projection_parts, one_output},
    {"typo-restore", typo_restore::bodies, restore_parts, one_output},
    {"typo-origins", typo_origins::bodies, text_parts, one_output},
    {"typo-ascii", typo_ascii::bodies, text_parts, one_output},
    {"typo-pack", typo_pack::bodies, text_parts, two_outputs},
    {"typo-unpack", typo_unpack::bodies, unpack_parts, one_output},
};

} // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // The driver collects the output in a string that grows to megabytes on
    // every run; keep the freed memory mapped so that the runs measure the
    // bodies and not the kernel handing out fresh zeroed pages again.
    constexpr int KEEP_MAPPED = 1 << 30;
    mallopt(M_MMAP_THRESHOLD, KEEP_MAPPED);
    mallopt(M_TRIM_THRESHOLD, KEEP_MAPPED);
#endif
    for (const FilterRow& filter : filter_rows) {
        // One memcpy row per filter, then its bodies: the widest form first,
        // the reference last.
        const std::string name = filter.name;
        benchmark::RegisterBenchmark((name + "/memcpy").c_str(), run_memcpy, filter.parts())
            ->Unit(benchmark::kMillisecond);
        const std::span<const body_lists::NamedBody> bodies = filter.bodies();
        for (auto body = bodies.rbegin(); body != bodies.rend(); ++body)
            benchmark::RegisterBenchmark((name + "/" + body->name).c_str(), run_filter_body, body->body, filter.parts(),
                                         filter.plan())
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
