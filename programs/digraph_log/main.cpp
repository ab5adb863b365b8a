// digraph-log TEXT BACKWARD_LOG
#include "digraph_log/digraph_log.h"
#include "runtime/filter_driver.h"

namespace {

// This program's row: its name, the fewest arguments (its own name counted),
// its inputs and the channel that each input feeds.
constexpr FilterProgram PROGRAM_DIGRAPH_LOG{"digraph-log", 3, 1, {CHANNEL_IN1}};

} // namespace

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_DIGRAPH_LOG, FILTER_BODY_OF(digraph_log)); }
