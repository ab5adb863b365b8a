// long_stream: writes or checks the periodic streams of the long tests, at
// the speed of a pipe, so that a program can be run over more than 4 GiB
// without any of it touching the disk.
//
//   long_stream generate STREAM ANCHOR WRAP PATH   write STREAM into PATH
//   long_stream check STREAM ANCHOR WRAP PATH      read PATH, compare with STREAM
//   long_stream describe ANCHOR WRAP               print the layout
//
// STREAM is text, ascii, origin, backward or choice; ANCHOR (text or ascii)
// and WRAP say where the anchored en dash lies: at position WRAP - 1 of that
// stream. PATH is usually a FIFO. Status 0 when the whole stream was written
// or matched; 1 with a message on standard error otherwise; 2 for usage.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "long_pattern.h"

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USAGE = 2;

// Bytes per write and per read: large, so that the tool costs little next to
// the program under test.
constexpr std::size_t CHUNK_TARGET = std::size_t{1} << 20;
// A FIFO's buffer is grown to this where the system allows it.
constexpr int PIPE_CAPACITY = 1 << 20;
// Bytes shown around a mismatch.
constexpr std::size_t CONTEXT_BYTES = 16;

void grow_pipe(int fd) {
#ifdef F_SETPIPE_SZ
    (void)fcntl(fd, F_SETPIPE_SZ, PIPE_CAPACITY); // a plain file or a refusal is fine
#else
    (void)fd;
#endif
}

bool write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string repeated(std::string_view period, std::size_t times) {
    std::string bytes;
    bytes.reserve(period.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        bytes += period;
    return bytes;
}

int generate(const LongShape& shape, const char* path) {
    signal(SIGPIPE, SIG_IGN); // a reader that goes away is reported, not fatal
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); // a FIFO, or a file for a look
    if (fd < 0) {
        std::fprintf(stderr, "long_stream: cannot open %s: %s\n", path, std::strerror(errno));
        return STATUS_FAILED;
    }
    grow_pipe(fd);
    const std::size_t per_chunk = CHUNK_TARGET / shape.period.size() + 1;
    const std::string chunk = repeated(shape.period, per_chunk);
    const std::string lead(shape.lead, shape.lead_byte);

    std::uint64_t written = 0;
    bool ok = write_all(fd, lead.data(), lead.size());
    written += ok ? lead.size() : 0;
    for (std::uint64_t left = shape.periods; ok && left > 0;) {
        const std::uint64_t periods = left < per_chunk ? left : per_chunk;
        const std::size_t bytes = static_cast<std::size_t>(periods) * shape.period.size();
        ok = write_all(fd, chunk.data(), bytes);
        written += ok ? bytes : 0;
        left -= periods;
    }
    if (!ok) {
        std::fprintf(stderr, "long_stream: writing %s failed after about %" PRIu64 " of %" PRIu64 " bytes: %s\n",
                     path, written, shape.length(), std::strerror(errno));
        close(fd);
        return STATUS_FAILED;
    }
    return close(fd) == 0 ? STATUS_OK : STATUS_FAILED;
}

std::string hex(std::string_view bytes) {
    std::string text;
    char one[4];
    for (unsigned char byte : bytes) {
        std::snprintf(one, sizeof one, "%02X ", byte);
        text += one;
    }
    return text;
}

// Compares what `path` delivers with the stream, chunk by chunk; stops at the
// first byte that differs.
class Checker {
public:
    Checker(const LongShape& shape, std::uint64_t wrap)
        : shape_(shape), wrap_(wrap), expected_(repeated(shape.period, CHUNK_TARGET / shape.period.size() + 2)) {}

    int run(const char* path) {
        const int fd = open(path, O_RDONLY);
        if (fd < 0) {
            std::fprintf(stderr, "long_stream: cannot open %s: %s\n", path, std::strerror(errno));
            return STATUS_FAILED;
        }
        grow_pipe(fd);
        std::string buffer(CHUNK_TARGET, '\0');
        for (;;) {
            const ssize_t got = read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                std::fprintf(stderr, "long_stream: reading %s failed: %s\n", path, std::strerror(errno));
                return STATUS_FAILED;
            }
            if (got == 0)
                break;
            if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(got))))
                return STATUS_FAILED;
        }
        close(fd);
        if (checked_ != shape_.length()) {
            std::fprintf(stderr, "long_stream: the stream ended after %" PRIu64 " of %" PRIu64 " bytes\n", checked_,
                         shape_.length());
            return STATUS_FAILED;
        }
        std::printf("long_stream: %" PRIu64 " bytes as expected\n", checked_);
        return STATUS_OK;
    }

private:
    const LongShape& shape_;
    std::uint64_t wrap_;
    std::string expected_; // whole periods, at least a chunk and a period long
    std::uint64_t checked_ = 0;
    std::size_t phase_ = 0; // offset within the period of the next byte after the lead

    bool take(std::string_view bytes) {
        while (!bytes.empty() && checked_ < shape_.lead) {
            if (bytes.front() != shape_.lead_byte)
                return mismatch(bytes, std::string_view(&shape_.lead_byte, 1));
            bytes.remove_prefix(1);
            ++checked_;
        }
        const std::uint64_t room = shape_.length() - checked_;
        if (bytes.size() > room) {
            if (take(bytes.substr(0, static_cast<std::size_t>(room))))
                std::fprintf(stderr, "long_stream: the stream goes on past its %" PRIu64 " bytes\n",
                             shape_.length());
            return false;
        }
        const std::string_view expected(expected_.data() + phase_, bytes.size());
        if (bytes != expected)
            return mismatch(bytes, expected);
        checked_ += bytes.size();
        phase_ = (phase_ + bytes.size()) % shape_.period.size();
        return true;
    }

    bool mismatch(std::string_view got, std::string_view expected) {
        std::size_t at = 0;
        while (got[at] == expected[at])
            ++at;
        const std::uint64_t offset = checked_ + at;
        const std::int64_t from_wrap = static_cast<std::int64_t>(offset - wrap_);
        std::fprintf(stderr,
                     "long_stream: first mismatch at byte %" PRIu64 " (%+" PRId64 " from the wrap), %s\n"
                     "  expected %s\n  got      %s\n",
                     offset, from_wrap,
                     offset < shape_.lead ? "in the lead"
                                          : ("period phase " + std::to_string((phase_ + at) % shape_.period.size()))
                                                .c_str(),
                     hex(expected.substr(at, CONTEXT_BYTES)).c_str(), hex(got.substr(at, CONTEXT_BYTES)).c_str());
        return false;
    }
};

bool parse_count(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

int usage() {
    std::fputs("usage: long_stream generate|check STREAM ANCHOR WRAP PATH\n"
               "       long_stream describe ANCHOR WRAP\n"
               "STREAM: text, ascii, origin, backward, choice; ANCHOR: text or ascii\n",
               stderr);
    return STATUS_USAGE;
}

int describe(LongAnchor anchor, std::uint64_t wrap) {
    const LongLayout layout = long_layout(anchor, wrap);
    const LongPeriod& period = long_period();
    std::printf("long_stream: lead %" PRIu64 ", %" PRIu64 " periods of %zu text bytes (%zu in ASCII, %zu choices);"
                " the anchored en dash begins at %s position %" PRIu64 "\n",
                layout.lead, layout.periods, period.text.size(), period.ascii.size(), period.choice.size(),
                anchor == LongAnchor::text ? "text" : "ASCII", wrap - 1);
    for (LongStream stream : {LongStream::text, LongStream::ascii, LongStream::choice}) {
        const char* name = stream == LongStream::text ? "text" : stream == LongStream::ascii ? "ascii" : "choice";
        std::printf("long_stream: %s stream of %" PRIu64 " bytes\n", name, long_shape(stream, layout).length());
    }
    return STATUS_OK;
}

int run(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string_view mode = argv[1];
    LongAnchor anchor;
    std::uint64_t wrap = 0;
    if (mode == "describe") {
        if (argc != 4 || !parse_long_anchor(argv[2], anchor) || !parse_count(argv[3], wrap))
            return usage();
        return describe(anchor, wrap);
    }
    LongStream stream;
    if (argc != 6 || !parse_long_stream(argv[2], stream) || !parse_long_anchor(argv[3], anchor) ||
        !parse_count(argv[4], wrap))
        return usage();
    const LongShape shape = long_shape(stream, long_layout(anchor, wrap));
    if (mode == "generate")
        return generate(shape, argv[5]);
    if (mode == "check")
        return Checker(shape, wrap).run(argv[5]);
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "long_stream: %s\n", error.what());
        return STATUS_FAILED;
    }
}
