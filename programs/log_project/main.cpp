// log-project FIRST_LOG BACKWARD_LOG CHOICE_LOG
#include "log_project/log_project.h"
#include "runtime/filter_driver.h"

namespace {

// This program's row: its name, the fewest arguments (its own name counted),
// its inputs and the channel that each input feeds.
constexpr FilterProgram PROGRAM_LOG_PROJECT{"log-project", 4, 2, {CHANNEL_IN1, CHANNEL_IN2}};

} // namespace

int main(int argc, char** argv) { return filter_main(argc, argv, PROGRAM_LOG_PROJECT, FILTER_BODY_OF(log_project)); }
