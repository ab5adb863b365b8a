// log-project: projects a per-byte log onto the '1' positions of a backward
// log of the same text, giving the choice log.
#ifndef TYPOTRIP_LOG_PROJECT_H
#define TYPOTRIP_LOG_PROJECT_H

#include <span>

#include "bodies/body_list.h"
#include "runtime/stream.h"

namespace log_project {

// The bodies (bodies/body_list.h) read the first log on CHANNEL_IN1 and the
// backward log on CHANNEL_IN2 in lock step and write the choice log on
// CHANNEL_OUT. reference_body takes one entry of each log per step.
// filter_body takes the two windows whole and projects the stretch they share
// at once (with vector instructions where the machine has them); refills,
// output windows and the end come exactly where reference_body has them.
TYPOTRIP_DECLARE_BODIES();

// Formatted message on standard output; its result is ignored.
void report_error(const char* format, ...);

inline constexpr const char* MISSING_MATCH_MESSAGE = "Error: missing match in backward log.\n";

} // namespace log_project

#endif
