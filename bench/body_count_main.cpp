// body-count FILTER FORM OUTPUT INPUT...: runs one body of a filter ("reference",
// or a vector form's name, as the filter lists its bodies) once from memory
// through the memory driver, with the programs' 64 KiB windows, and writes what
// it wrote. Under callgrind it counts each form's instructions on one machine,
// whatever form the machine's programs would choose; status 2 where this
// machine does not run the form.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "digraph_log/digraph_log.h"
#include "log_project/log_project.h"
#include "memory_driver/memory_driver.h"
#include "typo_ascii/typo_ascii.h"
#include "typo_origins/typo_origins.h"
#include "typo_pack/typo_pack.h"
#include "typo_restore/typo_restore.h"
#include "typo_unpack/typo_unpack.h"

namespace {

struct Filter {
    const char* name;
    std::span<const body_lists::NamedBody> (*bodies)();
    bool two_outputs; // typo-pack's choice log, appended to the output
};

const Filter FILTERS[] = {
    {"digraph-log", digraph_log::bodies, false},   {"log-project", log_project::bodies, false},
    {"typo-restore", typo_restore::bodies, false}, {"typo-origins", typo_origins::bodies, false},
    {"typo-ascii", typo_ascii::bodies, false},     {"typo-pack", typo_pack::bodies, true},
    {"typo-unpack", typo_unpack::bodies, false},
};

// The whole file in one read, so that the count is the body's.
std::string read_file(const char* path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path, "rb")) {
        std::fseek(file, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: body-count FILTER FORM OUTPUT INPUT...\n");
        return 1;
    }
    for (const Filter& filter : FILTERS) {
        if (std::strcmp(filter.name, argv[1]) != 0)
            continue;
        for (const body_lists::NamedBody& body : filter.bodies()) {
            if (std::strcmp(body.name, argv[2]) != 0)
                continue;
            std::vector<std::string> texts;
            for (int i = 4; i < argc; ++i)
                texts.push_back(read_file(argv[i]));
            const std::vector<std::string_view> inputs(texts.begin(), texts.end());
            WindowPlan plan;
            if (filter.two_outputs)
                plan.second_output_window = STREAM_BUFFER_SIZE;
            const MemoryRun run = run_body(body.body, inputs, plan);
            std::ofstream out(argv[3], std::ios::binary);
            out << run.output << run.second_output;
            return out ? 0 : 1;
        }
        return 2; // a form this machine does not run
    }
    std::fprintf(stderr, "body-count: no filter %s\n", argv[1]);
    return 1;
}
