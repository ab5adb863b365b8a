// log-project's body against the lock-step loop over its two logs: the
// choice log, and the mismatch status where the logs disagree.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_check.h"
#include "log_project/log_project.h"
#include "runtime/exit_status.h"
#include "support/projection_oracle.h"

// The message of every mismatch goes to standard output; libFuzzer reports
// on standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return std::freopen("/dev/null", "w", stdout) == nullptr ? 1 : 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase c = decode_fuzz_input(data, size, 2);
    const std::string& first = c.streams[0];
    const std::string& backward = c.streams[1];
    const Projection expected = project_directly(first, backward);
    for (const NamedBody& body : log_project::bodies()) {
        const MemoryRun run = run_fuzzed(body, c, {first, backward});
        check_same(body, c, "choice log", expected.choice, run.output);
        check_same(body, c, "status", expected.mismatch ? STATUS_MISMATCH : STATUS_OK, run.body_status);
    }
    return 0;
}
