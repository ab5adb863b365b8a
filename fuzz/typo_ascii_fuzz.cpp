// typo-ascii's body against one replacement from left to right over the
// text: each of the six characters by its digraph, every other byte kept.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "support/rendering_oracle.h"
#include "typo_ascii/typo_ascii.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase c = decode_fuzz_input(data, size, 1);
    const std::string& text = c.streams[0];
    const Rendering expected = render_directly(text);
    for (const NamedBody& body : typo_ascii::bodies())
        check_same(body, c, "ASCII rendering", expected.ascii, run_fuzzed(body, c, {text}).output);
    return 0;
}
