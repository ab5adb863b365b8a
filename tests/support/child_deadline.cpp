#include "support/child_deadline.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

int wait_child(pid_t pid, const std::string& what, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        int wait_status = 0;
        const pid_t got = waitpid(pid, &wait_status, WNOHANG);
        if (got == pid)
            return wait_status;
        if (got < 0 && errno != EINTR)
            throw std::runtime_error("cannot wait for " + what);
        if (std::chrono::steady_clock::now() >= deadline) {
            // A child that leads a process group of its own takes the
            // processes it started with it (a shell's background jobs).
            kill(getpgid(pid) == pid ? -pid : pid, SIGKILL);
            while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
            }
            throw std::runtime_error(what + " did not end within " + std::to_string(seconds) + " s; killed");
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(10))
            pause *= 2;
    }
}

int exit_status_of(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}
