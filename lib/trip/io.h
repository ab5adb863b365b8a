// Reads and writes that retry when interrupted, and the output record that
// the trip driver and the programs write into: a descriptor, how it is
// shown, and whom to tell after each write. Whoever opens the output fills
// the record; the writers know nothing else of it.
#ifndef TYPOTRIP_IO_H
#define TYPOTRIP_IO_H

#include <cstdint>

struct TripOutput {
    int fd;
    const char* label;                  // for the failure message
    void (*wrote)(std::uint64_t bytes); // told after each write; may be null
};

// Reads up to n bytes, at `position` when it is not negative; retries on
// interruption. Returns the count, 0 at the end, or -1 with errno set. Every
// caller asks for at most a window (STREAM_BUFFER_SIZE), so the count fits a
// long on the 32-bit machines too; positions are 64-bit everywhere.
long trip_read(int fd, std::uint8_t* bytes, std::uint32_t n, std::int64_t position);

// Writes all n bytes; false with errno set when that failed.
bool trip_write_all(int fd, const std::uint8_t* bytes, std::uint64_t n);

// Writes all n bytes to `out` and tells it; false with errno set when that failed.
bool trip_output_write(const TripOutput& out, const std::uint8_t* bytes, std::uint64_t n);

// Tells `out` that n bytes reached it by another way (sendfile).
void trip_output_wrote(const TripOutput& out, std::uint64_t n);

#endif
