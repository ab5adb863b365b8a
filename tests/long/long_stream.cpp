// long_stream: writes or checks the periodic streams of the long tests, at
// the speed of a pipe, so that a program can be run over more than 4 GiB
// without any of it touching the disk.
//
//   long_stream generate STREAM ANCHOR WRAP PATH   write STREAM into PATH
//   long_stream check STREAM ANCHOR WRAP PATH      read PATH, compare with STREAM
//   long_stream describe ANCHOR WRAP               print the layout
//
// STREAM is text, ascii, origin, backward, choice or packed (the ascii
// stream, then the choice stream, then the choice count as four bytes, least
// significant first); ANCHOR (text or ascii) and WRAP say where the anchored
// en dash lies: at position WRAP - 1 of that stream. PATH is usually a FIFO. Status 0 when the whole stream was written
// or matched; 1 with a message on standard error otherwise; 2 for usage.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// A stream as consecutive periodic segments.
using Segments = std::vector<LongShape>;

std::uint64_t total_length(const Segments& segments) {
    std::uint64_t length = 0;
    for (const LongShape& shape : segments)
        length += shape.length();
    return length;
}

bool write_shape(int fd, const LongShape& shape, std::uint64_t& written) {
    const std::size_t per_chunk = CHUNK_TARGET / shape.period.size() + 1;
    const std::string chunk = repeated(shape.period, per_chunk);
    const std::string lead(static_cast<std::size_t>(shape.lead), shape.lead_byte); // shorter than a period
    if (!write_all(fd, lead.data(), lead.size()))
        return false;
    written += lead.size();
    for (std::uint64_t left = shape.periods; left > 0;) {
        const std::uint64_t periods = left < per_chunk ? left : per_chunk;
        const std::size_t bytes = static_cast<std::size_t>(periods) * shape.period.size();
        if (!write_all(fd, chunk.data(), bytes))
            return false;
        written += bytes;
        left -= periods;
    }
    return true;
}

int generate(const Segments& segments, const char* path) {
    signal(SIGPIPE, SIG_IGN);                                      // a reader that goes away is reported, not fatal
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644); // a FIFO, or a file for a look
    if (fd < 0) {
        std::fprintf(stderr, "long_stream: cannot open %s: %s\n", path, std::strerror(errno));
        return STATUS_FAILED;
    }
    grow_pipe(fd);
    std::uint64_t written = 0;
    for (const LongShape& shape : segments) {
        if (!write_shape(fd, shape, written)) {
            std::fprintf(stderr, "long_stream: writing %s failed after about %" PRIu64 " of %" PRIu64 " bytes: %s\n",
                         path, written, total_length(segments), std::strerror(errno));
            close(fd);
            return STATUS_FAILED;
        }
    }
    return close(fd) == 0 ? STATUS_OK : STATUS_FAILED;
}

std::string hex(std::string_view bytes) {
    std::string text;
    char one[4];
    for (char byte : bytes) {
        std::snprintf(one, sizeof one, "%02X ", static_cast<unsigned char>(byte));
        text += one;
    }
    return text;
}

// Compares what `path` delivers with the stream, chunk by chunk; stops at the
// first byte that differs.
class Checker {
public:
    Checker(const Segments& segments, std::uint64_t wrap) : segments_(segments), wrap_(wrap) { enter(0); }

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
        if (checked_ != total_length(segments_)) {
            std::fprintf(stderr, "long_stream: the stream ended after %" PRIu64 " of %" PRIu64 " bytes\n", checked_,
                         total_length(segments_));
            return STATUS_FAILED;
        }
        std::printf("long_stream: %" PRIu64 " bytes as expected\n", checked_);
        return STATUS_OK;
    }

private:
    const Segments& segments_;
    std::uint64_t wrap_;
    std::size_t segment_ = 0;
    std::string expected_;      // whole periods of the segment, at least a chunk and a period long
    std::uint64_t checked_ = 0; // bytes of the whole stream
    std::uint64_t in_segment_ = 0;
    std::size_t phase_ = 0; // offset within the period of the next byte after the lead

    void enter(std::size_t segment) {
        segment_ = segment;
        in_segment_ = 0;
        phase_ = 0;
        if (segment_ < segments_.size()) {
            const LongShape& shape = segments_[segment_];
            expected_ = repeated(shape.period, CHUNK_TARGET / shape.period.size() + 2);
        }
    }

    bool take(std::string_view bytes) {
        while (!bytes.empty()) {
            while (segment_ < segments_.size() && in_segment_ == segments_[segment_].length())
                enter(segment_ + 1);
            if (segment_ == segments_.size()) {
                std::fprintf(stderr, "long_stream: the stream goes on past its %" PRIu64 " bytes\n",
                             total_length(segments_));
                return false;
            }
            const LongShape& shape = segments_[segment_];
            if (in_segment_ < shape.lead) {
                if (bytes.front() != shape.lead_byte)
                    return mismatch(bytes, std::string_view(&shape.lead_byte, 1));
                bytes.remove_prefix(1);
                ++checked_;
                ++in_segment_;
                continue;
            }
            const std::uint64_t room = shape.length() - in_segment_;
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(
                room, std::min<std::size_t>(bytes.size(), expected_.size() - shape.period.size())));
            const std::string_view expected(expected_.data() + phase_, count);
            if (bytes.substr(0, count) != expected)
                return mismatch(bytes, expected);
            checked_ += count;
            in_segment_ += count;
            phase_ = (phase_ + count) % shape.period.size();
            bytes.remove_prefix(count);
        }
        return true;
    }

    bool mismatch(std::string_view got, std::string_view expected) {
        std::size_t at = 0;
        while (got[at] == expected[at])
            ++at;
        const std::uint64_t offset = checked_ + at;
        const std::int64_t from_wrap = static_cast<std::int64_t>(offset - wrap_);
        const LongShape& shape = segments_[segment_];
        std::fprintf(stderr,
                     "long_stream: first mismatch at byte %" PRIu64 " (%+" PRId64 " from the wrap), part %zu, %s\n"
                     "  expected %s\n  got      %s\n",
                     offset, from_wrap, segment_ + 1,
                     in_segment_ < shape.lead
                         ? "in the lead"
                         : ("period phase " + std::to_string((phase_ + at) % shape.period.size())).c_str(),
                     hex(expected.substr(at, CONTEXT_BYTES)).c_str(), hex(got.substr(at, CONTEXT_BYTES)).c_str());
        return false;
    }
};

// The packed file's last four bytes: the choice count, least significant first.
std::string count_field(std::uint64_t count) {
    if (count > 0xFFFFFFFFu)
        throw std::invalid_argument("the choice log is too long for a packed file");
    std::string field;
    for (int shift = 0; shift < 32; shift += 8)
        field += static_cast<char>((count >> shift) & 0xFF);
    return field;
}

bool parse_count(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

int usage() {
    std::fputs("usage: long_stream generate|check STREAM ANCHOR WRAP PATH\n"
               "       long_stream describe ANCHOR WRAP\n"
               "STREAM: text, ascii, origin, backward, choice, packed; ANCHOR: text or ascii\n",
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
    const bool packed = argc == 6 && std::string_view(argv[2]) == "packed";
    if (argc != 6 || !(packed || parse_long_stream(argv[2], stream)) || !parse_long_anchor(argv[3], anchor) ||
        !parse_count(argv[4], wrap))
        return usage();
    const LongLayout layout = long_layout(anchor, wrap);
    Segments segments;
    std::string field;
    if (packed) {
        segments = {long_shape(LongStream::ascii, layout), long_shape(LongStream::choice, layout)};
        field = count_field(segments[1].length());
        segments.push_back(LongShape{'\0', 0, field, 1});
    } else {
        segments = {long_shape(stream, layout)};
    }
    if (mode == "generate")
        return generate(segments, argv[5]);
    if (mode == "check")
        return Checker(segments, wrap).run(argv[5]);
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
