// bench-measure RESULTS COMMAND [ARGUMENT...]
// Runs COMMAND as a child process and appends one line to RESULTS: the wall
// time in seconds, the child's peak resident memory in KiB and its exit
// status (128 + the signal number when a signal ended it). The exit status
// of bench-measure is the child's.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int STATUS_CANNOT_RUN = 127;
constexpr int SIGNAL_STATUS_BASE = 128;

double seconds_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench-measure RESULTS COMMAND [ARGUMENT...]\n");
        return 2;
    }
    std::FILE* results = std::fopen(argv[1], "a");
    if (results == nullptr) {
        std::fprintf(stderr, "bench-measure: cannot open %s\n", argv[1]);
        return 2;
    }

    // posix_spawnp rather than fork and exec: the child shares no copy of
    // this process's pages, and qemu's user-mode i386 emulation hangs the
    // child of a fork in a dynamically linked program.
    const double start = seconds_now();
    pid_t child = 0;
    int status = 0;
    rusage usage{};
    if (posix_spawnp(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::fprintf(stderr, "bench-measure: cannot run %s\n", argv[2]);
        status = STATUS_CANNOT_RUN;
    } else {
        int wait_status = 0;
        if (wait4(child, &wait_status, 0, &usage) != child) {
            std::perror("bench-measure: wait4");
            return 2;
        }
        if (WIFEXITED(wait_status))
            status = WEXITSTATUS(wait_status);
        else if (WIFSIGNALED(wait_status))
            status = SIGNAL_STATUS_BASE + WTERMSIG(wait_status);
    }
    const double wall = seconds_now() - start;

    // ru_maxrss is in KiB on Linux.
    std::fprintf(results, "%.6f %ld %d\n", wall, static_cast<long>(usage.ru_maxrss), status);
    std::fclose(results);
    return status;
}
