// typo-origins' body against one replacement from left to right over the
// text: '1' at the first byte of every digraph that replaced a character.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "support/rendering_oracle.h"
#include "typo_origins/typo_origins.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase c = decode_fuzz_input(data, size, 1);
    const std::string& text = c.streams[0];
    const Rendering expected = render_directly(text);
    for (const NamedBody& body : typo_origins::bodies())
        check_same(body, c, "origin log", expected.origin_log, run_fuzzed(body, c, {text}).output);
    return 0;
}
