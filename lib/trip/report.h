// How the trip programs tell what went wrong: every failure is one line on
// standard error, "PROGRAM: NAME: REASON", and one exit status (those of
// runtime/exit_status.h). The destination, the driver and the programs all
// report here; this unit uses nothing else of the system.
#ifndef TYPOTRIP_REPORT_H
#define TYPOTRIP_REPORT_H

// The name that begins every line, set once by the command line.
void trip_set_program_name(const char* name);
const char* trip_program_name();

// Prints "PROGRAM: " and the formatted rest as one line; returns `status`.
int trip_report(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "PROGRAM: NAME: REASON", and "PROGRAM: NAME: " with the text of `error`.
int trip_fail(int status, const char* name, const char* reason);
int trip_fail_errno(int status, const char* name, int error);

// How a file name is shown: "-" as standard input or standard output.
const char* trip_input_label(const char* name);
const char* trip_output_label(const char* name);

#endif
