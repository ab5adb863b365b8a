// What typo-pack and typo-unpack share: the command line, the one place that
// reports failures, opening inputs and temporary files, and the driver that
// runs their bodies on file descriptors.
//
// Both programs run a body on the stream runtime, like the filters: the
// driver refills input channels from files (read in order, or from a given
// position with pread) and writes the output channel to the destination.
// Codes for other channels go back to the program, which serves them itself.
#ifndef TYPOTRIP_TRIP_H
#define TYPOTRIP_TRIP_H

#include <cstdint>

#include "runtime/filter_driver.h"
#include "runtime/stream.h"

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

// Parses the command line (--help, --version, "--", two operands) and runs
// the program; returns the exit status.
int trip_main(int argc, char** argv, const TripProgram& program);

// ---- Failures -----------------------------------------------------------------
// Every failure is one line on standard error, "PROGRAM: NAME: REASON", and
// one exit status; these print it and return the status.
int trip_fail(int status, const char* name, const char* reason);
int trip_fail_errno(int status, const char* name, int error);

// How a file name is shown: "-" as standard input or standard output.
const char* trip_input_label(const char* name);
const char* trip_output_label(const char* name);

// ---- Files --------------------------------------------------------------------
// Opens an input for reading ("-" is standard input); a folder is refused.
// Returns the descriptor, or -1 with *status set and the failure reported.
int trip_open_input(const char* name, int* status);

// An unnamed temporary file in TMPDIR (default /tmp), gone with the process
// however it ends. Returns the descriptor, or -1 with the failure reported
// (status STATUS_IO).
int trip_temporary_file();

// Reads up to n bytes, at `position` when it is not negative; retries on
// interruption. Returns the count, 0 at the end, or -1 with errno set. Every
// caller asks for at most a window (STREAM_BUFFER_SIZE), so the count fits a
// long on the 32-bit machines too; positions are 64-bit everywhere.
long trip_read(int fd, std::uint8_t* bytes, std::uint32_t n, std::int64_t position);

// Writes all n bytes; false with errno set when that failed.
bool trip_write_all(int fd, const std::uint8_t* bytes, std::uint64_t n);

// ---- The driver ---------------------------------------------------------------
// The program's one context; channels are served from static buffers.
struct TripInput {
    int fd;
    std::int64_t position; // where the next read starts, or -1 to read in order
    std::uint64_t left;    // bytes still to deliver when positioned
    const char* name;      // for the failure message
};

// Creates the context for `body`, with the output channel going to `out_fd`.
// Inputs are attached with trip_feed before the first trip_run.
void trip_start(StreamBody body, int out_fd, const char* out_name);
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
