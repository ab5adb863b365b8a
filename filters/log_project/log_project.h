// log-project: projects a per-byte log onto the '1' positions of a backward
// log of the same text, giving the choice log.
#ifndef TYPOTRIP_LOG_PROJECT_H
#define TYPOTRIP_LOG_PROJECT_H

#include "stream.h"

namespace log_project {

// Reads the first log on CHANNEL_IN1 and the backward log on CHANNEL_IN2 in
// lock step and writes the choice log on CHANNEL_OUT. It takes the two
// windows whole and projects the stretch they share at once (with vector
// instructions where the machine has them); refills, output windows and
// the end come exactly where reference_body has them.
void filter_body(StreamContext* context);

// filter_body with the portable loop that machines without vector
// instructions run; the same on every machine, so that it is tested everywhere.
void portable_body(StreamContext* context);

// The step-by-step body, one entry of each log per step: the definition that
// the other two are held to.
void reference_body(StreamContext* context);

// Formatted message on standard output; its result is ignored.
void report_error(const char* format, ...);

inline constexpr const char* MISSING_MATCH_MESSAGE = "Error: missing match in backward log.\n";

} // namespace log_project

#endif
