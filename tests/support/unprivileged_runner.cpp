/*
 * Settles in the constructor how programs get started, and the const methods follow that decision.
 * Under root it finds the account and setpriv, builds the command prefix and tries it out through
 * run(). When a step fails, available_ stays false and why_not_ holds the reason. Without the
 * account or setpriv, run() would still start programs directly as root, so available() has to be
 * asked first.
 */
#include "support/unprivileged_runner.h"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace {

constexpr const char* UNPRIVILEGED_USER = "nobody";
constexpr const char* SETPRIV_PATHS[] = {"/usr/bin/setpriv", "/bin/setpriv"};

} // namespace

UnprivilegedRunner::UnprivilegedRunner() {
    if (geteuid() != 0) {
        uid_ = geteuid();
        gid_ = getegid();
        available_ = true;
        return;
    }
    const passwd* user = getpwnam(UNPRIVILEGED_USER);
    // An account with uid 0 is no use here, since permission bits would not bind it either.
    if (user == nullptr || user->pw_uid == 0) {
        why_not_ = std::string("running as root, and there is no user '") + UNPRIVILEGED_USER + "' to run as";
        return;
    }
    std::string setpriv;
    for (const char* path : SETPRIV_PATHS)
        if (access(path, X_OK) == 0) {
            setpriv = path;
            break;
        }
    if (setpriv.empty()) {
        why_not_ = "running as root, and setpriv (util-linux) is not installed to drop root's rights";
        return;
    }
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    // Both this flag and prefix_ must be set before the probe, because run() reads them.
    switch_user_ = true;
    prefix_ = {setpriv, "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_), "--clear-groups"};

    // The switch has to work here (a container may forbid it).
    const ProgramResult probe = run("/usr/bin/env", {"id", "-u"});
    if (probe.status != 0 || probe.output != std::to_string(uid_) + "\n") {
        why_not_ = "running as root, and setpriv cannot switch to '" + std::string(UNPRIVILEGED_USER) +
                   "' (id -u gave status " + std::to_string(probe.status) + ", '" + probe.output + "') " + probe.errors;
        return;
    }
    available_ = true;
}

void UnprivilegedRunner::give(const std::string& path) const {
    // lchown changes a symbolic link itself, not the file it points to.
    if (switch_user_ && lchown(path.c_str(), uid_, gid_) != 0)
        throw std::runtime_error("cannot hand " + path + " to the unprivileged user");
}

ProgramResult UnprivilegedRunner::run(const std::string& program, const std::vector<std::string>& arguments) const {
    if (!switch_user_)
        return run_program(program, arguments);
    // In a cross build program_path's wrapper starts the program through its emulator.
    std::vector<std::string> rest(prefix_.begin() + 1, prefix_.end());
    // Options come first, then the program and its arguments: setpriv --reuid=U --regid=G
    // --clear-groups /usr/bin/env id -u for the probe.
    rest.push_back(program);
    rest.insert(rest.end(), arguments.begin(), arguments.end());
    return run_program(prefix_.front(), rest);
}

bool UnprivilegedRunner::can_reach(const std::string& path) const {
    return run("/usr/bin/test", {"-x", path}).status == 0;
}
