// The program table: the file arguments of every filter program.
#ifndef TYPOTRIP_PROGRAM_TABLE_H
#define TYPOTRIP_PROGRAM_TABLE_H

#include "filter_driver.h"

//                                          name            argc inputs  channels of argv[1..]
inline constexpr FilterProgram PROGRAM_LOG_PROJECT{"log-project", 4, 2, {CHANNEL_IN1, CHANNEL_IN2}};
inline constexpr FilterProgram PROGRAM_TYPO_RESTORE{"typo-restore", 5, 3, {CHANNEL_IN1, CHANNEL_IN2, CHANNEL_IN3}};
inline constexpr FilterProgram PROGRAM_TYPO_ORIGINS{"typo-origins", 3, 1, {CHANNEL_IN1}};
inline constexpr FilterProgram PROGRAM_DIGRAPH_LOG{"digraph-log", 3, 1, {CHANNEL_IN1}};
inline constexpr FilterProgram PROGRAM_TYPO_ASCII{"typo-ascii", 3, 1, {CHANNEL_IN1}};

// The body a program runs: its fast body, or with TYPOTRIP_REFERENCE_BODIES
// the step-by-step reference body, to measure the one against the other.
#ifdef TYPOTRIP_REFERENCE_BODIES
#define FILTER_BODY_OF(filter) filter::reference_body
#else
#define FILTER_BODY_OF(filter) filter::filter_body
#endif

#endif
