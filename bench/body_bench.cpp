// Microbenchmarks: every filter body run from memory through the memory
// driver (64 KiB windows, as the programs get them), in bytes of input per
// second, each beside a memcpy of the same bytes.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench_text.h"
#include "digraph_log.h"
#include "log_project.h"
#include "memory_driver.h"
#include "typo_ascii.h"
#include "typo_origins.h"
#include "typo_restore.h"

namespace {

constexpr std::uint64_t TEXT_SEED = 1;
constexpr std::size_t TEXT_SIZE = 4 << 20;

struct Inputs {
    BenchTexts texts = bench_texts(TEXT_SEED, TEXT_SIZE);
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

void run_filter_body(benchmark::State& state, StreamBody body, std::vector<std::string_view> parts) {
    for (auto _ : state) {
        MemoryRun run = run_body(body, parts);
        benchmark::DoNotOptimize(run.output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_size(parts)));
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_size(parts)));
}

struct BodyRow {
    const char* name;
    StreamBody body;
    std::vector<std::string_view> (*parts)();
};

std::vector<std::string_view> ascii_parts() { return {inputs().texts.ascii}; }
std::vector<std::string_view> text_parts() { return {inputs().texts.text}; }
std::vector<std::string_view> projection_parts() { return {inputs().texts.origin, inputs().backward}; }
std::vector<std::string_view> restore_parts() { return {inputs().texts.ascii, inputs().backward, inputs().choice}; }

// "program" is the body the program runs; "sse2" the same with SSE2 alone,
// "portable" its loop for machines without vector instructions, and
// "reference" the step-by-step body that the tests hold it to.
const BodyRow body_rows[] = {
    {"digraph-log/program", digraph_log::filter_body, ascii_parts},
    {"digraph-log/portable", digraph_log::portable_body, ascii_parts},
    {"digraph-log/reference", digraph_log::reference_body, ascii_parts},
    {"log-project/program", log_project::filter_body, projection_parts},
    {"log-project/portable", log_project::portable_body, projection_parts},
    {"log-project/reference", log_project::reference_body, projection_parts},
    {"typo-restore/program", typo_restore::filter_body, restore_parts},
    {"typo-restore/portable", typo_restore::portable_body, restore_parts},
    {"typo-restore/reference", typo_restore::reference_body, restore_parts},
    {"typo-origins/program", typo_origins::filter_body, text_parts},
    {"typo-origins/sse2", typo_origins::sse2_body, text_parts},
    {"typo-origins/portable", typo_origins::portable_body, text_parts},
    {"typo-origins/reference", typo_origins::reference_body, text_parts},
    {"typo-ascii/program", typo_ascii::filter_body, text_parts},
    {"typo-ascii/sse2", typo_ascii::sse2_body, text_parts},
    {"typo-ascii/portable", typo_ascii::portable_body, text_parts},
    {"typo-ascii/reference", typo_ascii::reference_body, text_parts},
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
    std::string previous_filter;
    for (const BodyRow& row : body_rows) {
        // One memcpy row per filter, ahead of its bodies.
        const std::string_view name = row.name;
        const std::string filter(name.substr(0, name.find('/')));
        if (filter != previous_filter) {
            previous_filter = filter;
            benchmark::RegisterBenchmark((filter + "/memcpy").c_str(), run_memcpy, row.parts())
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(row.name, run_filter_body, row.body, row.parts())->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
