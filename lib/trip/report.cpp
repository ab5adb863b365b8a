#include "trip/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* program_name = "typotrip";

} // namespace

void trip_set_program_name(const char* name) { program_name = name; }

const char* trip_program_name() { return program_name; }

int trip_report(int status, const char* format, ...) {
    // One line, written with one call where it fits, so that the lines of
    // programs that share standard error do not mix.
    static char line[8192];
    std::va_list arguments;
    va_start(arguments, format);
    const int prefix = std::snprintf(line, sizeof line, "%s: ", program_name);
    int rest = -1;
    if (prefix >= 0 && static_cast<std::size_t>(prefix) < sizeof line - 1) {
        std::va_list copy;
        va_copy(copy, arguments);
        rest = std::vsnprintf(line + prefix, sizeof line - static_cast<std::size_t>(prefix), format, copy);
        va_end(copy);
    }
    if (rest >= 0 && static_cast<std::size_t>(prefix) + static_cast<std::size_t>(rest) + 1 < sizeof line) {
        std::fprintf(stderr, "%s\n", line);
    } else { // a very long name: the same bytes, in pieces
        std::fprintf(stderr, "%s: ", program_name);
        std::vfprintf(stderr, format, arguments);
        std::fputc('\n', stderr);
    }
    va_end(arguments);
    return status;
}

int trip_fail(int status, const char* name, const char* reason) { return trip_report(status, "%s: %s", name, reason); }

int trip_fail_errno(int status, const char* name, int error) { return trip_fail(status, name, std::strerror(error)); }

const char* trip_input_label(const char* name) { return std::strcmp(name, "-") == 0 ? "standard input" : name; }

const char* trip_output_label(const char* name) { return std::strcmp(name, "-") == 0 ? "standard output" : name; }
