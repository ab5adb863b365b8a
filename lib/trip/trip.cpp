/*
 * Turns a command line into one run of a program's body. trip_main checks the words, has the stack
 * reserved and hands two names to the program's run function; the run itself is set up by
 * trip_start, then trip_feed for its inputs, then trip_run. There control alternates between the
 * body, which yields a code when it needs something, and the loop that refills inputs and empties
 * the output window. All of this shares one static driver, so only one run can be under way at a
 * time. A failed write stops the run, while a failed read is kept until trip_read_failure is
 * asked.
 */
#include "trip/trip.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "trip/report.h"

#ifndef TYPOTRIP_VERSION
#define TYPOTRIP_VERSION "unknown"
#endif

namespace {

constexpr int TRIP_INPUTS = 2;

// Ties an input to the channel whose code the body yields when it wants more bytes. Its index in
// `feeds` also picks its buffer in `input_buffers`.
struct Feed {
    int channel = 0;
    TripInput input{};
};

// The driver's whole state: the one context, its buffers, what feeds it and
// where its output goes.
struct Driver {
    StreamContext stream;
    std::uint8_t input_buffers[TRIP_INPUTS][STREAM_BUFFER_SIZE];
    std::uint8_t output_buffer[STREAM_BUFFER_SIZE];
    Feed feeds[TRIP_INPUTS];
    int feed_count = 0;
    TripOutput output{-1, nullptr, nullptr};
    // The first read failure, reported when the run is over.
    int read_error = 0;
    const char* read_error_name = nullptr;
};
Driver driver;

void print_usage(std::FILE* to, const TripProgram& program) {
    std::fprintf(to, "usage: %s %s\n", program.name, program.operands);
}

// Serves one request for input with at most a window of bytes. Whatever goes wrong, something is
// delivered: 0 bytes stand for the end, after a failure too, so the body can finish in its own
// way.
void refill(Feed& feed) {
    Channel* channel = stream_channel(&driver.stream, feed.channel);
    std::uint8_t* buffer = driver.input_buffers[&feed - driver.feeds];
    TripInput& input = feed.input;
    std::uint32_t want = STREAM_BUFFER_SIZE;
    // `left` counts only for a positioned input. With 10 bytes left the read asks for 10, and the
    // next refill finds want at 0 and delivers the end without reading.
    if (input.position >= 0 && input.left < want)
        want = static_cast<std::uint32_t>(input.left);
    long n = 0;
    if (want != 0 && input.fd >= 0) {
        n = trip_read(input.fd, buffer, want, input.position);
        // A positioned input holds exactly what was counted: an end before
        // that is the file changed since, and a failure like any other.
        if (n == 0 && input.position >= 0) {
            // If 100 bytes were counted and the file has since shrunk to 60, the read after those
            // 60 returns 0 with 40 still due, and that becomes EIO.
            n = -1;
            errno = EIO;
        }
        if (n < 0) {
            // Only the first failure is kept, with the name of its input; one that follows on
            // another input does not replace it.
            if (driver.read_error == 0) {
                driver.read_error = errno;
                driver.read_error_name = input.name;
            }
            input.fd = -1; // nothing more is read from it
            n = 0;
        }
    }
    if (input.position >= 0) {
        input.position += n;
        input.left -= static_cast<std::uint64_t>(n);
    }
    stream_deliver(channel, buffer, static_cast<std::uint32_t>(n));
}

bool flush_output(Channel* out) {
    // The body has filled the window from base up to cur; an empty one gives k = 0, and then
    // nothing is written.
    const auto k = static_cast<std::uint64_t>(out->cur - out->base);
    if (trip_output_write(driver.output, out->base, k))
        return true;
    trip_fail_errno(STATUS_IO, driver.output.label, errno);
    return false;
}

// An option is a word that begins with "--" and is not the end of options.
bool is_option(const char* word) { return word[0] == '-' && word[1] == '-'; }

// The options that stand alone on the command line.
bool is_alone_option(const char* word) {
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "--version") == 0;
}

// A wrong command line: the one line that names what is wrong is reported,
// then the usage follows it.
int usage_after(const TripProgram& program) {
    print_usage(stderr, program);
    return STATUS_USAGE;
}

} // namespace

int trip_main(int argc, char** argv, const TripProgram& program) {
    trip_set_program_name(program.name);
    int first = 1;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_usage(stdout, program);
        std::printf("%s\n'-' names standard input or standard output.\n", program.summary);
        // Output to stdout is buffered, so a full disk or a closed descriptor may show only at the
        // flush; without this check the exit status would claim success.
        return std::fflush(stdout) == 0 ? STATUS_OK : STATUS_IO;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s (typotrip) %s\n", program.name, TYPOTRIP_VERSION);
        return std::fflush(stdout) == 0 ? STATUS_OK : STATUS_IO;
    }
    // After a leading "--" both names are taken as they stand, so a file called "--help" can be
    // named. Otherwise every word is checked, while a lone "-" passes, its second character being
    // the terminator.
    if (argc > 1 && std::strcmp(argv[1], "--") == 0)
        first = 2;
    else
        for (int i = 1; i < argc; ++i)
            if (is_option(argv[i])) {
                if (is_alone_option(argv[i]))
                    trip_report(STATUS_USAGE, "%s takes no file names", argv[i]);
                else
                    trip_report(STATUS_USAGE, "unknown option %s", argv[i]);
                return usage_after(program);
            }
    const int names = argc - first;
    if (names != 2) {
        if (names == 0)
            trip_report(STATUS_USAGE, "missing operand");
        else if (names == 1)
            trip_report(STATUS_USAGE, "missing operand after '%s'", argv[first]);
        else
            trip_report(STATUS_USAGE, "extra operand '%s'", argv[first + 2]);
        return usage_after(program);
    }
    // Before anything is opened: the runtime's stack must fit under the limit.
    switch (stream_reserve_stack()) {
    case STREAM_RESERVED:
        break;
    case STREAM_STACK_LIMIT:
        return trip_fail(STATUS_STACK, "stack size limit",
                         "lower than the program needs, about 1 MiB, and the hard limit keeps it there");
    case STREAM_ADDRESS_LIMIT:
        return trip_fail(STATUS_STACK, "address space limit",
                         "too low for the stack and buffers the program needs, about 1.1 MiB more");
    }
    return program.run(argv[first], argv[first + 1]);
}

int trip_regular_extent(int fd, const char* label, std::uint64_t* start, std::uint64_t* size) {
    struct stat info;
    // When fstat fails, lseek is not called and errno is still fstat's. A descriptor standing at
    // 30 in a file of 100 bytes gives start 30 and size 70; one standing past the end gives size
    // 0.
    const off_t at = fstat(fd, &info) == 0 ? lseek(fd, 0, SEEK_CUR) : -1;
    if (at < 0)
        return trip_fail_errno(STATUS_IO, label, errno);
    *start = static_cast<std::uint64_t>(at);
    *size = info.st_size > at ? static_cast<std::uint64_t>(info.st_size - at) : 0;
    return STATUS_OK;
}

int trip_open_input(const char* name, int* status) {
    const char* label = trip_input_label(name);
    int fd = 0;
    if (std::strcmp(name, "-") != 0) {
        fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            *status = trip_fail_errno(STATUS_INPUT, label, errno);
            return -1;
        }
    }
    struct stat info;
    // Opening a folder with O_RDONLY succeeds and only reading it fails, so it is refused here.
    // Descriptor 0 is left open on this path, and the error is saved before close can change
    // errno.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        if (fd != 0)
            close(fd);
        *status = trip_fail_errno(STATUS_INPUT, label, error);
        return -1;
    }
    return fd;
}

int trip_temporary_file() {
    const char* folder = std::getenv("TMPDIR");
    const bool from_environment = folder != nullptr && folder[0] != '\0'; // an empty TMPDIR is unset
    if (!from_environment)
        folder = "/tmp";
    // With O_TMPFILE, O_EXCL means that the file can never be linked to a name later.
    int fd = open(folder, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // These errors can mean that the kernel or the file system lacks O_TMPFILE. Others, such as a
    // missing folder or no permission, would hit a named file as well and are reported at once.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files there: a named one, removed at once. The signals
        // that end the program wait until its name is gone.
        static char path[4096];
        if (std::snprintf(path, sizeof path, "%s/typotrip-XXXXXX", folder) >= static_cast<int>(sizeof path)) {
            errno = ENAMETOOLONG;
        } else {
            sigset_t ending, before;
            sigemptyset(&ending);
            for (int signal_number : {SIGHUP, SIGINT, SIGTERM})
                sigaddset(&ending, signal_number);
            sigprocmask(SIG_BLOCK, &ending, &before);
            // mkostemp writes the chosen name over the X's in `path`, which is why unlink can use
            // the same buffer.
            fd = mkostemp(path, O_CLOEXEC);
            if (fd >= 0)
                unlink(path);
            const int error = errno;
            // A signal that arrived meanwhile is delivered here, when the name is already gone.
            // errno is put back afterwards because the report below reads it.
            sigprocmask(SIG_SETMASK, &before, nullptr);
            errno = error;
        }
    }
    if (fd < 0)
        trip_report(STATUS_IO, "%s%s: %s", from_environment ? "TMPDIR=" : "", folder, std::strerror(errno));
    return fd;
}

// Must come before trip_feed, since it empties the list of feeds. Only the output channel gets its
// window here; inputs get theirs from refill, when the body first asks.
void trip_start(StreamBody body, const TripOutput& out) {
    driver.output = out;
    driver.feed_count = 0;
    StreamContext* context = &driver.stream;
    next_stack = stream_create(context, next_stack);
    context->body = body;
    stream_set_window(stream_channel(context, CHANNEL_OUT), driver.output_buffer, STREAM_BUFFER_SIZE);
}

// Takes at most TRIP_INPUTS calls after each trip_start: the count is not checked here.
void trip_feed(int channel, const TripInput& input) {
    driver.feeds[driver.feed_count].channel = channel;
    driver.feeds[driver.feed_count].input = input;
    ++driver.feed_count;
}

StreamContext* trip_context() { return &driver.stream; }

// Can be called again after it returned another channel's code: the body resumes where it yielded,
// and the output window keeps what it held, since only CHANNEL_OUT and YIELD_DONE flush it.
int trip_run() {
    StreamContext* context = &driver.stream;
    Channel* out = stream_channel(context, CHANNEL_OUT);
    for (;;) {
        const int code = stream_resume(context);
        Feed* feed = nullptr;
        for (int i = 0; i < driver.feed_count; ++i)
            if (driver.feeds[i].channel == code)
                feed = &driver.feeds[i];
        if (feed != nullptr) {
            refill(*feed);
            continue;
        }
        if (code == CHANNEL_OUT || code == YIELD_DONE) {
            if (!flush_output(out))
                return -STATUS_IO;
            // The written bytes must be dropped from the window before the body resumes, or the
            // next flush would write them twice.
            stream_set_window(out, driver.output_buffer, STREAM_BUFFER_SIZE);
            if (code == CHANNEL_OUT)
                continue;
        }
        return code;
    }
}

// To be asked after the run: trip_run returns YIELD_DONE even when an input was cut short by an
// error, so its result alone does not show that the input was read whole.
int trip_read_failure() {
    if (driver.read_error == 0)
        return STATUS_OK;
    return trip_fail_errno(STATUS_IO, driver.read_error_name, driver.read_error);
}
