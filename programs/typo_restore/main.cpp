// typo-restore TEXT BACKWARD_LOG CHOICE_LOG OUTPUT
#include "runtime/filter_driver.h"
#include "typo_restore/typo_restore.h"

namespace {

// This program's row: its name, the fewest arguments (its own name counted),
// its inputs and the channel that each input feeds.
constexpr FilterProgram PROGRAM_TYPO_RESTORE{"typo-restore", 5, 3, {CHANNEL_IN1, CHANNEL_IN2, CHANNEL_IN3}};

} // namespace

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_TYPO_RESTORE, FILTER_BODY_OF(typo_restore)); }
