// typo-restore's body against the scan from the left with the effective log
// bytes, for any text and any two logs.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "support/restore_oracle.h"
#include "typo_restore/typo_restore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase c = decode_fuzz_input(data, size, 3);
    const std::string& text = c.streams[0];
    const std::string& backward = c.streams[1];
    const std::string& choice = c.streams[2];
    const std::string expected = restore_directly(text, backward, choice);
    for (const NamedBody& body : typo_restore::bodies())
        check_same(body, c, "restored text", expected, run_fuzzed(body, c, {text, backward, choice}).output);
    return 0;
}
