// Running a program as a user whom file permissions bind. Root reads and
// writes past any permission bits, so as root the program runs as `nobody`
// (through setpriv, from util-linux) and the test files are handed to that
// user; any other user runs the program directly.
#ifndef TYPOTRIP_UNPRIVILEGED_RUNNER_H
#define TYPOTRIP_UNPRIVILEGED_RUNNER_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/program_runner.h"

class UnprivilegedRunner {
public:
    UnprivilegedRunner();

    // False when no such user can be had; `why_not()` then says why.
    bool available() const { return available_; }
    const std::string& why_not() const { return why_not_; }

    // Makes `path` belong to the user the programs run as (nothing to do when
    // that is the current user), as if that user had created it.
    void give(const std::string& path) const;

    // Runs `program` as that user (a built one through the emulator where the
    // build needs one).
    ProgramResult run(const std::string& program, const std::vector<std::string>& arguments) const;

    // Whether the user can reach and execute `path`: the folders on the way
    // may be closed to other users. Asked of the file system, not of the program.
    bool can_reach(const std::string& path) const;

private:
    bool available_ = false;
    std::string why_not_;
    bool switch_user_ = false; // running as root: every program goes through setpriv
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::vector<std::string> prefix_; // setpriv and its options, when switching
};

#endif
