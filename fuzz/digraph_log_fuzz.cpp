// digraph-log's body against its definition: '1' exactly where a byte and
// the byte after it form one of the six digraphs.
#include <cstddef>
#include <cstdint>

#include "digraph_log/digraph_log.h"
#include "fuzz_check.h"
#include "support/backward_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase c = decode_fuzz_input(data, size, 1);
    const std::string& text = c.streams[0];
    const std::string expected = expected_backward_log(text);
    for (const NamedBody& body : digraph_log::bodies())
        check_same(body, c, "backward log", expected, run_fuzzed(body, c, {text}).output);
    return 0;
}
