// typo-origins TEXT ORIGIN_LOG
#include "runtime/filter_driver.h"
#include "typo_origins/typo_origins.h"

namespace {

// This program's row: its name, the fewest arguments (its own name counted),
// its inputs and the channel that each input feeds.
constexpr FilterProgram PROGRAM_TYPO_ORIGINS{"typo-origins", 3, 1, {CHANNEL_IN1}};

} // namespace

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_TYPO_ORIGINS, FILTER_BODY_OF(typo_origins)); }
