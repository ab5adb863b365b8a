// Waiting for a child process with a deadline, so that a test whose program
// hangs fails on its own, with a message, long before the suite's timeout.
#ifndef TYPOTRIP_CHILD_DEADLINE_H
#define TYPOTRIP_CHILD_DEADLINE_H

#include <sys/types.h>

#include <string>

// What a test gives one program run, or one helper, to end.
inline constexpr int CHILD_DEADLINE_SECONDS = 60;

// Waits for the child `pid` and gives its wait status. A child still running
// after `seconds` is killed (SIGKILL; with its process group when it leads
// one) and reaped, and the wait throws std::runtime_error naming `what`.
int wait_child(pid_t pid, const std::string& what, int seconds = CHILD_DEADLINE_SECONDS);

// Exit status, or 128 + the number of the signal that ended the child.
int exit_status_of(int wait_status);

#endif
