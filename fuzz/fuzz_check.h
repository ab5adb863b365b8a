// Running a body on a fuzz case, and what a target does when a result is
// wrong: it describes the case on standard error and aborts, which libFuzzer
// takes for a crash, saving the input that caused it.
#ifndef TYPOTRIP_FUZZ_CHECK_H
#define TYPOTRIP_FUZZ_CHECK_H

#include <string_view>
#include <vector>

#include "bodies/body_list.h"
#include "fuzz_input.h"
#include "memory_driver/memory_driver.h"

// A body under test, with the name its reports give it.
using body_lists::NamedBody;

// Runs the body through the memory driver on `inputs` under the case's window
// plan; the body must finish by yielding YIELD_DONE.
MemoryRun run_fuzzed(const NamedBody& body, const FuzzCase& c, const std::vector<std::string_view>& inputs);

// `what` names the result: "backward log", "status" and the like.
void check_same(const NamedBody& body, const FuzzCase& c, const char* what, std::string_view expected,
                std::string_view actual);
void check_same(const NamedBody& body, const FuzzCase& c, const char* what, long expected, long actual);

#endif
