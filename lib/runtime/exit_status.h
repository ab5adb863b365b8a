// The exit statuses of every program on the stream runtime, the filters and
// the trip programs alike; typotrip(7) has the table that users read.
#ifndef TYPOTRIP_EXIT_STATUS_H
#define TYPOTRIP_EXIT_STATUS_H

inline constexpr int STATUS_OK = 0;       // done
inline constexpr int STATUS_USAGE = 1;    // the command line is wrong
inline constexpr int STATUS_INPUT = 2;    // an input cannot be opened or read
inline constexpr int STATUS_OUTPUT = 3;   // the output cannot be created, or names an input
inline constexpr int STATUS_IO = 4;       // reading an input or writing the output failed
inline constexpr int STATUS_MISMATCH = 5; // log-project: the logs do not describe one text;
                                          // typo-unpack: PACKED is not a packed file
inline constexpr int STATUS_STACK = 6;    // the stack size limit is too low and cannot be raised

#endif
