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

#include "trip/destination.h"

#ifndef TYPOTRIP_VERSION
#define TYPOTRIP_VERSION "unknown"
#endif

namespace {

const char* program_name = "typotrip";

StreamContext trip_stream;
constexpr int TRIP_INPUTS = 2;
std::uint8_t input_buffers[TRIP_INPUTS][STREAM_BUFFER_SIZE];
std::uint8_t output_buffer[STREAM_BUFFER_SIZE];

struct Feed {
    int channel = 0;
    TripInput input{};
};
Feed feeds[TRIP_INPUTS];
int feed_count = 0;
int output_fd = -1;
const char* output_name = nullptr;
// The first read failure, reported when the run is over.
int read_error = 0;
const char* read_error_name = nullptr;

void print_usage(std::FILE* to, const TripProgram& program) {
    std::fprintf(to, "usage: %s %s\n", program.name, program.operands);
}

void set_output_window(Channel* out) {
    out->cur = out->base = output_buffer;
    out->limit = output_buffer + STREAM_BUFFER_SIZE;
}

void refill(Feed& feed) {
    Channel* channel = stream_channel(&trip_stream, feed.channel);
    std::uint8_t* buffer = input_buffers[&feed - feeds];
    TripInput& input = feed.input;
    std::uint32_t want = STREAM_BUFFER_SIZE;
    if (input.position >= 0 && input.left < want)
        want = static_cast<std::uint32_t>(input.left);
    long n = 0;
    if (want != 0 && input.fd >= 0) {
        n = trip_read(input.fd, buffer, want, input.position);
        if (n < 0) {
            if (read_error == 0) {
                read_error = errno;
                read_error_name = input.name;
            }
            input.fd = -1; // nothing more is read from it
            n = 0;
        }
    }
    if (input.position >= 0) {
        input.position += n;
        input.left -= static_cast<std::uint64_t>(n);
    }
    if (n == 0)
        channel->eof = 1;
    channel->cur = channel->base = buffer;
    channel->limit = buffer + n;
}

bool flush_output(Channel* out) {
    const auto k = static_cast<std::uint64_t>(out->cur - out->base);
    if (trip_write_all(output_fd, out->base, k)) {
        destination_wrote(k);
        return true;
    }
    trip_fail_errno(STATUS_IO, output_name, errno);
    return false;
}

// An option is a word that begins with "--" and is not the end of options.
bool is_option(const char* word) { return word[0] == '-' && word[1] == '-'; }

} // namespace

int trip_fail(int status, const char* name, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", program_name, name, reason);
    return status;
}

int trip_fail_errno(int status, const char* name, int error) {
    return trip_fail(status, name, std::strerror(error));
}

const char* trip_input_label(const char* name) { return std::strcmp(name, "-") == 0 ? "standard input" : name; }
const char* trip_output_label(const char* name) { return std::strcmp(name, "-") == 0 ? "standard output" : name; }

int trip_main(int argc, char** argv, const TripProgram& program) {
    program_name = program.name;
    int first = 1;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_usage(stdout, program);
        std::printf("%s\n'-' names standard input or standard output.\n", program.summary);
        return std::fflush(stdout) == 0 ? STATUS_OK : STATUS_IO;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s (typotrip) %s\n", program.name, TYPOTRIP_VERSION);
        return std::fflush(stdout) == 0 ? STATUS_OK : STATUS_IO;
    }
    if (argc > 1 && std::strcmp(argv[1], "--") == 0)
        first = 2;
    else
        for (int i = 1; i < argc; ++i)
            if (is_option(argv[i])) {
                std::fprintf(stderr, "%s: unknown option %s\n", program.name, argv[i]);
                print_usage(stderr, program);
                return STATUS_USAGE;
            }
    if (argc - first != 2) {
        print_usage(stderr, program);
        return STATUS_USAGE;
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
    const int status = program.run(argv[first], argv[first + 1]);
    if (status != STATUS_OK)
        destination_discard();
    return status;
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
    if (folder == nullptr || folder[0] == '\0')
        folder = "/tmp";
    int fd = open(folder, O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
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
            fd = mkostemp(path, O_CLOEXEC);
            if (fd >= 0)
                unlink(path);
            const int error = errno;
            sigprocmask(SIG_SETMASK, &before, nullptr);
            errno = error;
        }
    }
    if (fd < 0)
        trip_fail_errno(STATUS_IO, folder, errno);
    return fd;
}

long trip_read(int fd, std::uint8_t* bytes, std::uint32_t n, std::int64_t position) {
    for (;;) {
        const ssize_t got = position >= 0 ? pread(fd, bytes, n, position) : read(fd, bytes, n);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

bool trip_write_all(int fd, const std::uint8_t* bytes, std::uint64_t n) {
    while (n != 0) {
        const ssize_t put = write(fd, bytes, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += put;
        n -= static_cast<std::uint64_t>(put);
    }
    return true;
}

void trip_start(StreamBody body, int out_fd, const char* out_name) {
    output_fd = out_fd;
    output_name = out_name;
    feed_count = 0;
    StreamContext* context = &trip_stream;
    next_stack = stream_create(context, next_stack);
    context->body = body;
    set_output_window(stream_channel(context, CHANNEL_OUT));
}

void trip_feed(int channel, const TripInput& input) {
    feeds[feed_count].channel = channel;
    feeds[feed_count].input = input;
    ++feed_count;
}

StreamContext* trip_context() { return &trip_stream; }

int trip_run() {
    StreamContext* context = &trip_stream;
    Channel* out = stream_channel(context, CHANNEL_OUT);
    for (;;) {
        const int code = stream_resume(context);
        Feed* feed = nullptr;
        for (int i = 0; i < feed_count; ++i)
            if (feeds[i].channel == code)
                feed = &feeds[i];
        if (feed != nullptr) {
            refill(*feed);
            continue;
        }
        if (code == CHANNEL_OUT || code == YIELD_DONE) {
            if (!flush_output(out))
                return -STATUS_IO;
            set_output_window(out);
            if (code == CHANNEL_OUT)
                continue;
        }
        return code;
    }
}

int trip_read_failure() {
    if (read_error == 0)
        return STATUS_OK;
    return trip_fail_errno(STATUS_IO, read_error_name, read_error);
}
