// typo-pack's and typo-unpack's bodies over any text T: every pack body
// writes the chain's rendering and choice log of T, and every unpack body
// rebuilds T from them.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "support/packing_oracle.h"
#include "typo_pack/typo_pack.h"
#include "typo_unpack/typo_unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzCase c = decode_fuzz_input(data, size, 1);
    // The choice log's window: the output window's size again.
    c.plan.second_output_window = c.plan.output_window;
    const std::string& text = c.streams[0];
    const PackedParts expected = pack_directly(text);
    for (const NamedBody& body : typo_pack::bodies()) {
        const MemoryRun run = run_fuzzed(body, c, {text});
        check_same(body, c, "rendering", expected.ascii, run.output);
        check_same(body, c, "choice log", expected.choice, run.second_output);
    }
    for (const NamedBody& body : typo_unpack::bodies())
        check_same(body, c, "unpacked text", text, run_fuzzed(body, c, {expected.ascii, expected.choice}).output);
    return 0;
}
