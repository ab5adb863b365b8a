/*
 * Repeats interrupted calls of read, pread and write, and couples a write that succeeded in full
 * with the record's callback, so that `wrote` hears nothing of a write that failed midway.
 */
#include "trip/io.h"

#include <unistd.h>

#include <cerrno>

long trip_read(int fd, std::uint8_t* bytes, std::uint32_t n, std::int64_t position) {
    for (;;) {
        const ssize_t got = position >= 0 ? pread(fd, bytes, n, position) : read(fd, bytes, n);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

bool trip_write_all(int fd, const std::uint8_t* bytes, std::uint64_t n) {
    // write's count is a size_t, 32 bits on the 32-bit machines; Linux writes
    // at most about 2 GiB at once anyway.
    constexpr std::uint64_t PIECE = std::uint64_t{1} << 30;
    while (n != 0) {
        const ssize_t put = write(fd, bytes, static_cast<std::size_t>(n < PIECE ? n : PIECE));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write is no failure: the loop goes on from the first byte not yet taken. So
        // false can come after some of the bytes are already out.
        bytes += put;
        n -= static_cast<std::uint64_t>(put);
    }
    return true;
}

bool trip_output_write(const TripOutput& out, const std::uint8_t* bytes, std::uint64_t n) {
    if (!trip_write_all(out.fd, bytes, n))
        return false;
    trip_output_wrote(out, n);
    return true;
}

void trip_output_wrote(const TripOutput& out, std::uint64_t n) {
    if (out.wrote != nullptr)
        out.wrote(n);
}
