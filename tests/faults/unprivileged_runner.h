// Running a program as a user whom file permissions bind. Root reads and
// writes past any permission bits, so as root the program runs as `nobody`
// (through setpriv, from util-linux) and the test files are handed to that
// user; any other user runs the program directly.
#ifndef TYPOTRIP_UNPRIVILEGED_RUNNER_H
#define TYPOTRIP_UNPRIVILEGED_RUNNER_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "program_runner.h"

class UnprivilegedRunner {
public:
    UnprivilegedRunner();

    // False when no such user can be had; `why_not()` then says why.
    bool available() const { return available_; }
    const std::string& why_not() const { return why_not_; }

    // Makes `path` belong to the user the programs run as (nothing to do when
    // that is the current user), as if that user had created it.
    void give(const std::string& path) const;

    ProgramResult run(const std::string& program, const std::vector<std::string>& arguments) const;

private:
    bool available_ = false;
    std::string why_not_;
    bool switch_user_ = false; // running as root: every program goes through setpriv
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::vector<std::string> prefix_; // setpriv and its options, when switching
};

#endif
