#include "trip/destination.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "runtime/filter_driver.h"
#include "trip/trip.h"

namespace {

enum class Kind { none, direct, unnamed, named };

constexpr int LINK_HOPS = 40; // as the kernel allows when it resolves a name
// The new file goes to the disk in pieces of this size while it is written.
constexpr std::uint64_t WRITEBACK_PIECE = std::uint64_t{8} << 20;

Kind kind = Kind::none;
int fd = -1;
int folder_fd = -1;
bool close_fd = false;  // the descriptor is ours (not standard output's or another inherited one)
bool existed = false;   // a file of that name was there, and is replaced
mode_t final_mode = 0;
const char* shown_name = nullptr;
char path[PATH_MAX];      // the destination, links resolved
char base_name[NAME_MAX + 1];
// A temporary name beside the destination, and as a full path for the signal handler.
char temporary_name[NAME_MAX + 1];
char temporary_path[PATH_MAX];
volatile sig_atomic_t temporary_named = 0;
std::uint64_t written = 0;   // bytes of the new file
std::uint64_t sent_back = 0; // of these, the ones handed to the disk

void remove_temporary_on_signal(int signal_number) {
    if (temporary_named)
        unlink(temporary_path);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void block_ending_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM})
        sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
}

// The descriptor number N that a name like /dev/fd/N or /proc/self/fd/N
// stands for, or -1.
int descriptor_named(const char* name) {
    static const char* const prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"};
    const char* rest = nullptr;
    for (const char* prefix : prefixes)
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            rest = name + std::strlen(prefix);
    char own[32];
    std::snprintf(own, sizeof own, "/proc/%d/fd/", static_cast<int>(getpid()));
    if (std::strncmp(name, own, std::strlen(own)) == 0)
        rest = name + std::strlen(own);
    if (rest == nullptr || *rest < '0' || *rest > '9')
        return -1;
    char* end = nullptr;
    const long number = std::strtol(rest, &end, 10);
    return *end == '\0' && number <= INT_MAX ? static_cast<int>(number) : -1;
}

// Follows symbolic links from `name` into `path`; returns the descriptor
// number when a step names an open descriptor, -1 otherwise, or -2 with
// errno set when a link cannot be followed.
int resolve(const char* name) {
    if (std::snprintf(path, sizeof path, "%s", name) >= static_cast<int>(sizeof path)) {
        errno = ENAMETOOLONG;
        return -2;
    }
    for (int hop = 0; hop <= LINK_HOPS; ++hop) {
        const int number = descriptor_named(path);
        if (number >= 0)
            return number;
        struct stat info;
        if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode))
            return -1; // a name that does not exist yet is created
        char target[PATH_MAX];
        const ssize_t n = readlink(path, target, sizeof target - 1);
        if (n < 0)
            return -2;
        target[n] = '\0';
        if (target[0] == '/') {
            std::memcpy(path, target, static_cast<std::size_t>(n) + 1);
            continue;
        }
        char* slash = std::strrchr(path, '/');
        const std::size_t kept = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
        if (kept + static_cast<std::size_t>(n) + 1 > sizeof path) {
            errno = ENAMETOOLONG;
            return -2;
        }
        std::memcpy(path + kept, target, static_cast<std::size_t>(n) + 1);
    }
    errno = ELOOP;
    return -2;
}

// Splits `path` into its folder, opened, and its last component.
bool open_folder() {
    const char* slash = std::strrchr(path, '/');
    const char* last = slash == nullptr ? path : slash + 1;
    if (*last == '\0' || std::strlen(last) > NAME_MAX) {
        errno = *last == '\0' ? EISDIR : ENAMETOOLONG;
        return false;
    }
    std::memcpy(base_name, last, std::strlen(last) + 1);
    char folder[PATH_MAX];
    if (slash == nullptr)
        std::memcpy(folder, ".", 2);
    else if (slash == path)
        std::memcpy(folder, "/", 2);
    else {
        const auto length = static_cast<std::size_t>(slash - path);
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0 && errno == EACCES) // a folder that may be written but not listed
        folder_fd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder_fd >= 0;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Names a temporary file beside the destination: ".NAME.PID.ATTEMPT", in
// temporary_name and, for the signal handler, in temporary_path.
bool name_temporary(unsigned attempt) {
    std::snprintf(temporary_name, sizeof temporary_name, ".%.200s.%d.%u", base_name, static_cast<int>(getpid()),
                  attempt);
    const char* slash = std::strrchr(path, '/');
    const int kept = slash == nullptr ? 0 : static_cast<int>(slash - path) + 1;
    return std::snprintf(temporary_path, sizeof temporary_path, "%.*s%s", kept, path, temporary_name) <
           static_cast<int>(sizeof temporary_path);
}

// A named temporary file beside the destination, for file systems without
// unnamed ones.
bool open_named_temporary() {
    struct sigaction action {};
    action.sa_handler = remove_temporary_on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM})
        sigaction(signal_number, &action, nullptr);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        if (!name_temporary(attempt)) {
            errno = ENAMETOOLONG;
            return false;
        }
        fd = openat(folder_fd, temporary_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            temporary_named = 1;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Links the unnamed file into the folder as `name`.
int link_unnamed(const char* name) {
    if (linkat(fd, "", folder_fd, name, AT_EMPTY_PATH) == 0)
        return 0;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, folder_fd, name, AT_SYMLINK_FOLLOW);
}

int fail_commit(int error) {
    destination_discard();
    return trip_fail_errno(STATUS_IO, shown_name, error);
}

} // namespace

int destination_open(const char* name) {
    shown_name = trip_output_label(name);
    if (std::strcmp(name, "-") == 0) {
        kind = Kind::direct;
        fd = STDOUT_FILENO;
        return STATUS_OK;
    }
    const int number = resolve(name);
    if (number == -2)
        return trip_fail_errno(STATUS_OUTPUT, shown_name, errno);
    if (number >= 0) { // written as it is open, at its offset, in its mode
        if (fcntl(number, F_GETFL) < 0)
            return trip_fail_errno(STATUS_OUTPUT, shown_name, errno);
        kind = Kind::direct;
        fd = number;
        return STATUS_OK;
    }

    struct stat info;
    existed = stat(path, &info) == 0;
    if (!existed && errno != ENOENT)
        return trip_fail_errno(STATUS_OUTPUT, shown_name, errno);
    if (existed && S_ISDIR(info.st_mode))
        return trip_fail_errno(STATUS_OUTPUT, shown_name, EISDIR);
    if (existed && !S_ISREG(info.st_mode)) {
        fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return trip_fail_errno(STATUS_OUTPUT, shown_name, errno);
        kind = Kind::direct;
        close_fd = true;
        return STATUS_OK;
    }
    // A file that could not be opened for writing is not replaced either.
    if (existed && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
        return trip_fail_errno(STATUS_OUTPUT, shown_name, errno);
    if (!open_folder())
        return trip_fail_errno(STATUS_OUTPUT, shown_name, errno);
    final_mode = existed ? info.st_mode & 07777 : new_file_mode();

    fd = openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        kind = Kind::unnamed;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        if (!open_named_temporary())
            return trip_fail_errno(STATUS_OUTPUT, shown_name, errno);
        kind = Kind::named;
    } else {
        return trip_fail_errno(STATUS_OUTPUT, shown_name, errno);
    }
    close_fd = true;
    return STATUS_OK;
}

int destination_fd() { return fd; }

bool destination_replaces() { return kind == Kind::unnamed || kind == Kind::named; }

void destination_wrote(std::uint64_t bytes) {
    written += bytes;
    if (!destination_replaces() || written - sent_back < WRITEBACK_PIECE)
        return;
    // Only starts the writing; errors show in the sync of destination_commit.
    (void)sync_file_range(fd, static_cast<off_t>(sent_back), static_cast<off_t>(written - sent_back),
                          SYNC_FILE_RANGE_WRITE);
    sent_back = written;
}

int destination_commit() {
    if (kind == Kind::direct) {
        kind = Kind::none;
        if (close_fd && close(fd) != 0)
            return trip_fail_errno(STATUS_IO, shown_name, errno);
        return STATUS_OK;
    }
    if (fchmod(fd, final_mode) != 0 || fsync(fd) != 0)
        return fail_commit(errno);
    // From here the new file is complete: a signal that asks the program to
    // end waits until it is in place, and the program then ends as it would
    // have anyway, with success.
    block_ending_signals();
    if (kind == Kind::named) {
        if (renameat(folder_fd, temporary_name, folder_fd, base_name) != 0)
            return fail_commit(errno);
        temporary_named = 0;
    } else if (existed || link_unnamed(base_name) != 0) {
        if (!existed && errno != EEXIST)
            return fail_commit(errno);
        // Linked under a passing name, then renamed over the old file.
        int linked = -1;
        for (unsigned attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            name_temporary(attempt);
            linked = link_unnamed(temporary_name);
            if (linked != 0 && errno != EEXIST)
                break;
        }
        if (linked != 0)
            return fail_commit(errno);
        if (renameat(folder_fd, temporary_name, folder_fd, base_name) != 0) {
            const int error = errno;
            unlinkat(folder_fd, temporary_name, 0);
            return fail_commit(error);
        }
    }
    // The data was synced; the rename reaches the disk with the folder.
    fsync(folder_fd);
    close(fd);
    fd = -1;
    kind = Kind::none;
    return STATUS_OK;
}

void destination_discard() {
    if (kind == Kind::named && temporary_named) {
        unlink(temporary_path);
        temporary_named = 0;
    }
    if (fd >= 0 && close_fd)
        close(fd);
    fd = -1;
    kind = Kind::none;
}
