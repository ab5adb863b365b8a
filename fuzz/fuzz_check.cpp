#include "fuzz_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The bytes as C would write them in a string: printable ASCII as it is,
// everything else (and the backslash and the quote) as \xHH.
std::string escaped(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
            shown.push_back(static_cast<char>(byte));
        } else {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            shown += code;
        }
    }
    return shown;
}

void describe_case(const NamedBody& body, const FuzzCase& c, const char* what) {
    std::fprintf(stderr, "\n==== %s: wrong %s\n", body.name, what);
    std::fprintf(stderr, "output window %u, input windows", c.plan.output_window);
    for (std::uint32_t size : c.plan.input_windows)
        std::fprintf(stderr, " %u", size);
    std::fprintf(stderr, "\n");
    for (std::size_t i = 0; i < c.streams.size(); ++i)
        std::fprintf(stderr, "stream %zu (%zu bytes): \"%s\"\n", i, c.streams[i].size(), escaped(c.streams[i]).c_str());
}

} // namespace

MemoryRun run_fuzzed(const NamedBody& body, const FuzzCase& c, const std::vector<std::string_view>& inputs) {
    MemoryRun run = run_body(body.body, inputs, c.plan);
    check_same(body, c, "last yield code", YIELD_DONE, run.codes.back());
    return run;
}

void check_same(const NamedBody& body, const FuzzCase& c, const char* what, std::string_view expected,
                std::string_view actual) {
    if (expected == actual)
        return;
    describe_case(body, c, what);
    const auto differ = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    std::fprintf(stderr, "expected (%zu bytes): \"%s\"\n", expected.size(), escaped(expected).c_str());
    std::fprintf(stderr, "actual   (%zu bytes): \"%s\"\n", actual.size(), escaped(actual).c_str());
    std::fprintf(stderr, "first difference at byte %td\n", differ.first - expected.begin());
    std::abort();
}

void check_same(const NamedBody& body, const FuzzCase& c, const char* what, long expected, long actual) {
    if (expected == actual)
        return;
    describe_case(body, c, what);
    std::fprintf(stderr, "expected %ld, actual %ld\n", expected, actual);
    std::abort();
}
