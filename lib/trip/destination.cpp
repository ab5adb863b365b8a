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

#include "runtime/exit_status.h"
#include "trip/report.h"

namespace {

enum class Kind { none, direct, unnamed, named };

constexpr int LINK_HOPS = 40; // as the kernel allows when it resolves a name
// The new file goes to the disk in pieces of this size while it is written.
constexpr std::uint64_t WRITEBACK_PIECE = std::uint64_t{8} << 20;

// The destination's whole state. The signal handler reads the temporary
// name, so the record is the one static object of this file.
struct Destination {
    Kind kind = Kind::none;
    int fd = -1;
    int folder_fd = -1;
    bool folder_listed = false; // folder_fd was opened for reading (else O_PATH: it cannot be synced)
    bool close_fd = false;      // the descriptor is ours (not standard output's or another inherited one)
    bool existed = false;       // a file of that name was there, and is replaced
    mode_t final_mode = 0;
    uid_t owner = 0; // of the replaced file
    gid_t group = 0;
    bool signals_held = false; // the ending signals wait, from the sync to the end of the commit
    sigset_t signals_before;
    const char* shown_name = nullptr;
    char path[PATH_MAX]; // the destination, links resolved
    char base_name[NAME_MAX + 1];
    // A temporary name beside the destination, and as a full path for the signal handler.
    char temporary_name[NAME_MAX + 1];
    char temporary_path[PATH_MAX];
    volatile sig_atomic_t temporary_named = 0;
    std::uint64_t written = 0;   // bytes of the new file
    std::uint64_t sent_back = 0; // of these, the ones handed to the disk
};
Destination d;

void remove_temporary_on_signal(int signal_number) {
    if (d.temporary_named)
        unlink(d.temporary_path);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void hold_ending_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal_number : {SIGHUP, SIGINT, SIGTERM})
        sigaddset(&ending, signal_number);
    sigprocmask(SIG_BLOCK, &ending, &d.signals_before);
    d.signals_held = true;
}

// Lets a signal that came during the commit end the program now, as it
// would have: the file is in place (or the old one whole), and the program
// ends as interrupted, with 128 + the signal's number.
void release_ending_signals() {
    if (!d.signals_held)
        return;
    d.signals_held = false;
    sigprocmask(SIG_SETMASK, &d.signals_before, nullptr);
}

// Why a file or folder that exists cannot be replaced or written in,
// whatever its permissions say: the append-only and immutable attributes
// (chattr +a, +i) forbid the rename. Asked with statx, which needs no
// descriptor opened for reading; nullptr when neither is set.
const char* attribute_refusal(int at, const char* name, int flags, const char* append, const char* immutable) {
    struct statx info;
    if (statx(at, name, flags, STATX_TYPE, &info) != 0)
        return nullptr; // the steps that follow report what is wrong
    if (info.stx_attributes & STATX_ATTR_IMMUTABLE)
        return immutable;
    if (info.stx_attributes & STATX_ATTR_APPEND)
        return append;
    return nullptr;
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

// Follows symbolic links from `name` into d.path; returns the descriptor
// number when a step names an open descriptor, -1 otherwise, or -2 with
// errno set when a link cannot be followed.
int resolve(const char* name) {
    char* path = d.path;
    if (std::snprintf(path, sizeof d.path, "%s", name) >= static_cast<int>(sizeof d.path)) {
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
        if (kept + static_cast<std::size_t>(n) + 1 > sizeof d.path) {
            errno = ENAMETOOLONG;
            return -2;
        }
        std::memcpy(path + kept, target, static_cast<std::size_t>(n) + 1);
    }
    errno = ELOOP;
    return -2;
}

// Splits d.path into its folder, opened, and its last component.
bool open_folder() {
    const char* slash = std::strrchr(d.path, '/');
    const char* last = slash == nullptr ? d.path : slash + 1;
    if (*last == '\0' || std::strlen(last) > NAME_MAX) {
        errno = *last == '\0' ? EISDIR : ENAMETOOLONG;
        return false;
    }
    std::memcpy(d.base_name, last, std::strlen(last) + 1);
    char folder[PATH_MAX];
    if (slash == nullptr)
        std::memcpy(folder, ".", 2);
    else if (slash == d.path)
        std::memcpy(folder, "/", 2);
    else {
        const auto length = static_cast<std::size_t>(slash - d.path);
        std::memcpy(folder, d.path, length);
        folder[length] = '\0';
    }
    d.folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    d.folder_listed = d.folder_fd >= 0;
    // A folder that may be written but not listed: reached by an O_PATH
    // descriptor, which serves the *at calls but cannot be synced.
    if (d.folder_fd < 0 && errno == EACCES)
        d.folder_fd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return d.folder_fd >= 0;
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Names a temporary file beside the destination: ".NAME.PID.ATTEMPT", in
// d.temporary_name and, for the signal handler, in d.temporary_path.
bool name_temporary(unsigned attempt) {
    std::snprintf(d.temporary_name, sizeof d.temporary_name, ".%.200s.%d.%u", d.base_name, static_cast<int>(getpid()),
                  attempt);
    const char* slash = std::strrchr(d.path, '/');
    const int kept = slash == nullptr ? 0 : static_cast<int>(slash - d.path) + 1;
    return std::snprintf(d.temporary_path, sizeof d.temporary_path, "%.*s%s", kept, d.path, d.temporary_name) <
           static_cast<int>(sizeof d.temporary_path);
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
        d.fd = openat(d.folder_fd, d.temporary_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (d.fd >= 0) {
            d.temporary_named = 1;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Links the unnamed file into the folder as `name`.
int link_unnamed(const char* name) {
    if (linkat(d.fd, "", d.folder_fd, name, AT_EMPTY_PATH) == 0)
        return 0;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", d.fd);
    return linkat(AT_FDCWD, self, d.folder_fd, name, AT_SYMLINK_FOLLOW);
}

int fail_commit(int error) {
    destination_discard();
    trip_fail_errno(STATUS_IO, d.shown_name, error);
    release_ending_signals();
    return STATUS_IO;
}

// The descriptor a destination written directly goes to ("-", or a name of
// an open descriptor), or -1 when it is not one of those.
int direct_descriptor(const char* name) {
    if (std::strcmp(name, "-") == 0)
        return STDOUT_FILENO;
    const int number = resolve(name);
    return number >= 0 ? number : -1;
}

// Puts the rename on the disk: a sync of the folder, or where the folder
// could only be reached by O_PATH, of the file system that holds it. A
// folder that cannot be synced at all (EINVAL: the file system has no such
// thing) is no failure. Returns 0, or the error.
int sync_folder() {
    const int synced = d.folder_listed ? fsync(d.folder_fd) : syncfs(d.fd);
    const int error = synced == 0 || errno == EINVAL ? 0 : errno;
    const int closed = close(d.folder_fd);
    d.folder_fd = -1;
    if (error != 0)
        return error;
    return closed == 0 || errno == EINTR ? 0 : errno;
}

} // namespace

int destination_refuse_input(const char* name, int input_fd, const char* input_label) {
    const int fd = direct_descriptor(name);
    struct stat output, input;
    if (fd < 0 || fstat(fd, &output) != 0 || !S_ISREG(output.st_mode) || fstat(input_fd, &input) != 0)
        return STATUS_OK;
    if (input.st_dev == output.st_dev && input.st_ino == output.st_ino)
        return trip_fail(STATUS_OUTPUT, input_label, "input file is output file");
    return STATUS_OK;
}

int destination_open(const char* name) {
    d.shown_name = trip_output_label(name);
    if (name[0] == '\0') // no file has an empty name; it is not the current folder
        return trip_fail_errno(STATUS_OUTPUT, d.shown_name, ENOENT);
    if (std::strcmp(name, "-") == 0) {
        d.kind = Kind::direct;
        d.fd = STDOUT_FILENO;
        return STATUS_OK;
    }
    const int number = resolve(name);
    if (number == -2)
        return trip_fail_errno(STATUS_OUTPUT, d.shown_name, errno);
    if (number >= 0) { // written as it is open, at its offset, in its mode
        if (fcntl(number, F_GETFL) < 0)
            return trip_fail_errno(STATUS_OUTPUT, d.shown_name, errno);
        d.kind = Kind::direct;
        d.fd = number;
        return STATUS_OK;
    }

    struct stat info;
    d.existed = stat(d.path, &info) == 0;
    if (!d.existed && errno != ENOENT)
        return trip_fail_errno(STATUS_OUTPUT, d.shown_name, errno);
    if (d.existed && S_ISDIR(info.st_mode))
        return trip_fail_errno(STATUS_OUTPUT, d.shown_name, EISDIR);
    if (d.existed && !S_ISREG(info.st_mode)) {
        d.fd = open(d.path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (d.fd < 0)
            return trip_fail_errno(STATUS_OUTPUT, d.shown_name, errno);
        d.kind = Kind::direct;
        d.close_fd = true;
        return STATUS_OK;
    }
    const char* refusal =
        d.existed ? attribute_refusal(AT_FDCWD, d.path, 0, "it is append-only", "it is immutable") : nullptr;
    if (refusal != nullptr)
        return trip_fail(STATUS_OUTPUT, d.shown_name, refusal);
    // A file that could not be opened for writing is not replaced either.
    if (d.existed && faccessat(AT_FDCWD, d.path, W_OK, AT_EACCESS) != 0)
        return trip_fail_errno(STATUS_OUTPUT, d.shown_name, errno);
    if (!open_folder())
        return trip_fail_errno(STATUS_OUTPUT, d.shown_name, errno);
    // An append-only folder takes a new name but no rename over an old one.
    refusal = attribute_refusal(d.folder_fd, "", AT_EMPTY_PATH, d.existed ? "its folder is append-only" : nullptr,
                                "its folder is immutable");
    if (refusal != nullptr)
        return trip_fail(STATUS_OUTPUT, d.shown_name, refusal);
    d.final_mode = d.existed ? info.st_mode & 07777 : new_file_mode();
    d.owner = info.st_uid;
    d.group = info.st_gid;

    d.fd = openat(d.folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (d.fd >= 0) {
        d.kind = Kind::unnamed;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        if (!open_named_temporary())
            return trip_fail_errno(STATUS_OUTPUT, d.shown_name, errno);
        d.kind = Kind::named;
    } else {
        return trip_fail_errno(STATUS_OUTPUT, d.shown_name, errno);
    }
    d.close_fd = true;
    return STATUS_OK;
}

TripOutput destination_output() { return {d.fd, d.shown_name, destination_wrote}; }

bool destination_replaces() { return d.kind == Kind::unnamed || d.kind == Kind::named; }

void destination_wrote(std::uint64_t bytes) {
    d.written += bytes;
    if (!destination_replaces() || d.written - d.sent_back < WRITEBACK_PIECE)
        return;
    // Only starts the writing; errors show in the sync of destination_commit.
    (void)sync_file_range(d.fd, static_cast<off_t>(d.sent_back), static_cast<off_t>(d.written - d.sent_back),
                          SYNC_FILE_RANGE_WRITE);
    d.sent_back = d.written;
}

int destination_commit() {
    if (d.kind == Kind::direct) {
        d.kind = Kind::none;
        if (d.close_fd && close(d.fd) != 0)
            return trip_fail_errno(STATUS_IO, d.shown_name, errno);
        return STATUS_OK;
    }
    // A replaced file keeps its owner and group where the process may give
    // them (the group alone where it may set that one only), then its mode:
    // a change of owner clears the set-user-ID and set-group-ID bits.
    if (d.existed && fchown(d.fd, d.owner, d.group) != 0) {
        if (errno != EPERM || (fchown(d.fd, static_cast<uid_t>(-1), d.group) != 0 && errno != EPERM))
            return fail_commit(errno);
    }
    if (fchmod(d.fd, d.final_mode) != 0 || fsync(d.fd) != 0)
        return fail_commit(errno);
    // From here the new file is complete: a signal that asks the program to
    // end waits until the file is in place, and then ends the program.
    hold_ending_signals();
    if (d.kind == Kind::named) {
        if (renameat(d.folder_fd, d.temporary_name, d.folder_fd, d.base_name) != 0)
            return fail_commit(errno);
        d.temporary_named = 0;
    } else if (d.existed || link_unnamed(d.base_name) != 0) {
        if (!d.existed && errno != EEXIST)
            return fail_commit(errno);
        // Linked under a passing name, then renamed over the old file.
        int linked = -1;
        for (unsigned attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            name_temporary(attempt);
            linked = link_unnamed(d.temporary_name);
            if (linked != 0 && errno != EEXIST)
                break;
        }
        if (linked != 0)
            return fail_commit(errno);
        if (renameat(d.folder_fd, d.temporary_name, d.folder_fd, d.base_name) != 0) {
            const int error = errno;
            unlinkat(d.folder_fd, d.temporary_name, 0);
            return fail_commit(error);
        }
    }
    // The new file is in place, its data synced; the rename reaches the disk
    // with the folder.
    const int folder_error = sync_folder();
    // The data is synced: a failed close of the file changes nothing.
    close(d.fd);
    d.fd = -1;
    d.kind = Kind::none;
    if (folder_error != 0)
        trip_report(STATUS_IO, "%s: in place, but its folder could not be synced: %s", d.shown_name,
                    std::strerror(folder_error));
    release_ending_signals();
    return folder_error != 0 ? STATUS_IO : STATUS_OK;
}

void destination_discard() {
    if (d.kind == Kind::named && d.temporary_named) {
        unlink(d.temporary_path);
        d.temporary_named = 0;
    }
    if (d.fd >= 0 && d.close_fd)
        close(d.fd);
    if (d.folder_fd >= 0)
        close(d.folder_fd);
    d.fd = -1;
    d.folder_fd = -1;
    d.kind = Kind::none;
}
