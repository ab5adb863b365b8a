// typo-ascii TEXT ASCII
#include "runtime/filter_driver.h"
#include "typo_ascii/typo_ascii.h"

namespace {

// This program's row: its name, the fewest arguments (its own name counted),
// its inputs and the channel that each input feeds.
constexpr FilterProgram PROGRAM_TYPO_ASCII{"typo-ascii", 3, 1, {CHANNEL_IN1}};

} // namespace

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_TYPO_ASCII, FILTER_BODY_OF(typo_ascii)); }
