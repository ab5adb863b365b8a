// The whole round trip over any bytes T: typo-ascii and typo-origins on T,
// digraph-log on the ASCII form, log-project on the two logs (status 0), and
// typo-restore on the ASCII form and the logs must give T again.
#include <cstddef>
#include <cstdint>

#include "digraph_log/digraph_log.h"
#include "fuzz_check.h"
#include "log_project/log_project.h"
#include "runtime/exit_status.h"
#include "typo_ascii/typo_ascii.h"
#include "typo_origins/typo_origins.h"
#include "typo_restore/typo_restore.h"

namespace {

struct Chain {
    NamedBody ascii;
    NamedBody origins;
    NamedBody digraph;
    NamedBody project;
    NamedBody restore;
};

// Every chain of bodies that must carry T there and back; another one is one
// more line here.
const Chain chains[] = {
    {{"typo_ascii::filter_body", typo_ascii::filter_body},
     {"typo_origins::filter_body", typo_origins::filter_body},
     {"digraph_log::filter_body", digraph_log::filter_body},
     {"log_project::filter_body", log_project::filter_body},
     {"typo_restore::filter_body", typo_restore::filter_body}},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase c = decode_fuzz_input(data, size, 1);
    const std::string& text = c.streams[0];
    for (const Chain& chain : chains) {
        const MemoryRun ascii = run_fuzzed(chain.ascii, c, {text});
        const MemoryRun origin = run_fuzzed(chain.origins, c, {text});
        check_same(chain.origins, c, "origin log length", static_cast<long>(ascii.output.size()),
                   static_cast<long>(origin.output.size()));
        const MemoryRun backward = run_fuzzed(chain.digraph, c, {ascii.output});
        const MemoryRun choice = run_fuzzed(chain.project, c, {origin.output, backward.output});
        check_same(chain.project, c, "status", STATUS_OK, choice.body_status);
        const MemoryRun restored = run_fuzzed(chain.restore, c, {ascii.output, backward.output, choice.output});
        check_same(chain.restore, c, "round trip", text, restored.output);
    }
    return 0;
}
