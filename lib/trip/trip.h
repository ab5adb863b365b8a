// What typo-pack and typo-unpack share above their destination: the command
// line, opening inputs and temporary files, and the driver that runs their
// bodies on file descriptors. Failures are reported through trip/report.h.
//
// Both programs run a body on the stream runtime, like the filters: the
// driver refills input channels from files (read in order, or from a given
// position with pread) and writes the output channel into the output record
// it is given (trip/io.h), whoever opened it. Codes for other channels go
// back to the program, which serves them itself.
#ifndef TYPOTRIP_TRIP_H
#define TYPOTRIP_TRIP_H

#include <cstdint>

#include "runtime/exit_status.h"
#include "runtime/stream.h"
#include "trip/io.h"

// The exit statuses are those of runtime/exit_status.h; STATUS_STACK is
// checked before either file is opened.

// One row per program: its name, its operands and what it runs once the
// command line has given it the two file names.
struct TripProgram {
    const char* name;
    const char* operands; // "TEXT PACKED"
    const char* summary;  // one line for --help
    int (*run)(const char* input, const char* output);
};

// Parses the command line (--help or --version alone, "--", two operands)
// and runs the program; returns the exit status. A wrong command line is one
// line "PROGRAM: REASON" (missing operand, extra operand 'X', unknown option
// --X, --help takes no file names), then the usage, status STATUS_USAGE.
int trip_main(int argc, char** argv, const TripProgram& program);

// ---- Files --------------------------------------------------------------------
// Opens an input for reading ("-" is standard input); a folder is refused.
// Returns the descriptor, or -1 with *status set and the failure reported.
int trip_open_input(const char* name, int* status);

// Where the bytes of an open regular file `fd` lie: from where it stands
// (standard input may have been read before) to its end. Returns STATUS_OK,
// or STATUS_IO, reported as `label`'s.
int trip_regular_extent(int fd, const char* label, std::uint64_t* start, std::uint64_t* size);

// An unnamed temporary file in TMPDIR (default /tmp, also for an empty
// TMPDIR), gone with the process however it ends; a failure names TMPDIR.
// Returns the descriptor, or -1 with the failure reported
// (status STATUS_IO).
int trip_temporary_file();

// ---- The driver ---------------------------------------------------------------
// The program's one context; channels are served from static buffers.
struct TripInput {
    int fd;
    std::int64_t position; // where the next read starts, or -1 to read in order
    std::uint64_t left;    // bytes still to deliver when positioned: an end before them is a failure (EIO)
    const char* name;      // for the failure message
};

// Creates the context for `body`, with the output channel written to `out`.
// Inputs are attached with trip_feed before the first trip_run.
void trip_start(StreamBody body, const TripOutput& out);
void trip_feed(int channel, const TripInput& input);
StreamContext* trip_context();

// Resumes the body and serves input refills and full output windows until it
// yields YIELD_DONE (what is left in the output window is then written) or a
// code of another channel, which is returned for the program to serve. A
// failed write ends the run at once with -STATUS_IO, reported; a failed
// read ends that input for the body and is reported by trip_read_failure.
int trip_run();
int trip_read_failure();

#endif
