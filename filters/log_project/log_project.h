// log-project: projects a per-byte log onto the '1' positions of a backward
// log of the same text, giving the choice log.
#ifndef TYPOTRIP_LOG_PROJECT_H
#define TYPOTRIP_LOG_PROJECT_H

#include "stream.h"

namespace log_project {

// Reads the first log on CHANNEL_IN1 and the backward log on CHANNEL_IN2 in
// lock step and writes the choice log on CHANNEL_OUT.
void filter_body(StreamContext* context);

// Formatted message on standard output; its result is ignored.
void report_error(const char* format, ...);

inline constexpr const char* MISSING_MATCH_MESSAGE = "Error: missing match in backward log.\n";

} // namespace log_project

#endif
