// The driver that every filter program runs: it checks the command line,
// opens the files, creates the program's one StreamContext and services the
// body's requests until the body finishes.
#ifndef TYPOTRIP_FILTER_DRIVER_H
#define TYPOTRIP_FILTER_DRIVER_H

#include "runtime/exit_status.h"
#include "runtime/stream.h"

inline constexpr int FILTER_MAX_INPUTS = 3;

// A program's row, which its main.cpp holds: which channel each file
// argument feeds. The output is always the last file argument; inputs are
// listed in argument order, which is also the order in which their codes are
// tested.
struct FilterProgram {
    const char* name;
    int fewest_argc; // counts the program name
    int input_count;
    int input_channels[FILTER_MAX_INPUTS]; // channel id of argv[1], argv[2], ...
};

// Runs `body` as the program described by `program`; returns the exit status.
int filter_main(int argc, char** argv, const FilterProgram& program, StreamBody body);

#endif
