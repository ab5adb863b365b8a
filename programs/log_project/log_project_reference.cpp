#include "log_project/log_project.h"

#include <cstdarg>
#include <cstdio>

#include "pairs/typo_pairs.h"

namespace log_project {

void report_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

// One position per step: a byte of each log, then at most one byte out.
void reference_body(StreamContext* context) {
    Channel* first = stream_channel(context, CHANNEL_IN1);
    Channel* backward = stream_channel(context, CHANNEL_IN2);
    Channel* out = stream_channel(context, CHANNEL_OUT);

    for (;;) {
        const int a = stream_get_byte(first);
        const int b = stream_get_byte(backward); // read even when the first log has ended
        if (a == STREAM_END || b == STREAM_END)
            break;
        if (b == typo_pairs::LOG_ONE) {
            stream_put_byte(out, a);
        } else if (b == typo_pairs::LOG_ZERO && a == typo_pairs::LOG_ONE) {
            report_error(MISSING_MATCH_MESSAGE);
            stream_set_status(context, STATUS_MISMATCH);
            break;
        }
    }
    stream_yield(context, YIELD_DONE);
}

} // namespace log_project
