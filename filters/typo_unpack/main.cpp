// typo-unpack PACKED TEXT
//
// Checks that PACKED is a packed file before it writes anything: at least
// the length field, a length that fits, choice entries '0' and '1' only, and
// one entry per digraph occurrence of the rendering. Then it reads the
// rendering and the choice log at two file positions and rebuilds TEXT in
// one pass. A PACKED that cannot seek is first copied into an unnamed
// temporary file, and its digraphs are counted as it is copied.
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdint>

#include "destination.h"
#include "digraph_mask.h"
#include "packed_format.h"
#include "program_table.h"
#include "trip.h"
#include "typo_unpack.h"

namespace {

std::uint8_t buffer[STREAM_BUFFER_SIZE];
const char* packed_label = nullptr;

// The size of a packed file and the digraphs counted in it, when it had to be copied.
struct Packed {
    int fd;
    std::uint64_t size;
    bool counted;
    std::uint64_t digraphs; // over all bytes but the length field
};

int not_packed(const char* reason) {
    char line[200];
    std::snprintf(line, sizeof line, "%s is not a packed file: %s", packed_label, reason);
    std::fprintf(stderr, "typo-unpack: %s\n", line);
    return FILTER_STATUS_MISMATCH;
}

int read_failed() { return trip_fail_errno(FILTER_STATUS_IO, packed_label, errno); }

// Copies a PACKED that cannot seek into a temporary file, counting the
// digraphs of every byte but the last four as it goes.
int copy_stream(int in, Packed& packed) {
    const int copy = trip_temporary_file();
    if (copy < 0)
        return FILTER_STATUS_IO;
    std::uint64_t size = 0;
    std::uint64_t digraphs = 0;
    std::uint8_t tail[5]; // the last bytes read, up to five
    std::uint32_t tail_count = 0;
    std::uint8_t last = 0; // begins no digraph
    for (;;) {
        const long n = trip_read(in, buffer, STREAM_BUFFER_SIZE, -1);
        if (n < 0)
            return read_failed();
        if (n == 0)
            break;
        const auto k = static_cast<std::uint32_t>(n);
        if (!trip_write_all(copy, buffer, k))
            return trip_fail_errno(FILTER_STATUS_IO, "temporary file", errno);
        digraphs += typo_pairs::is_digraph(last, buffer[0]) + typo_pairs::count_digraphs(buffer, k);
        last = buffer[k - 1];
        size += k;
        // Keep the last five bytes: the pairs that reach into the length field.
        for (std::uint32_t i = k > 5 ? k - 5 : 0; i < k; ++i) {
            if (tail_count == 5) {
                for (std::uint32_t t = 1; t < 5; ++t)
                    tail[t - 1] = tail[t];
                --tail_count;
            }
            tail[tail_count++] = buffer[i];
        }
    }
    packed = {copy, size, true, digraphs - typo_pairs::count_digraphs(tail, tail_count)};
    return FILTER_STATUS_OK;
}

// Counts the digraph occurrences among `length` bytes from `from`.
bool count_digraphs(const Packed& packed, std::uint64_t from, std::uint64_t length, std::uint64_t& digraphs) {
    digraphs = 0;
    std::uint8_t last = 0;
    while (length != 0) {
        const auto want = static_cast<std::uint32_t>(length < STREAM_BUFFER_SIZE ? length : STREAM_BUFFER_SIZE);
        const long n = trip_read(packed.fd, buffer, want, static_cast<std::int64_t>(from));
        if (n <= 0) {
            if (n == 0)
                errno = EIO; // the file became shorter
            return false;
        }
        const auto k = static_cast<std::uint32_t>(n);
        digraphs += typo_pairs::is_digraph(last, buffer[0]) + typo_pairs::count_digraphs(buffer, k);
        last = buffer[k - 1];
        from += k;
        length -= k;
    }
    return true;
}

// True when every byte of the range is '0' or '1'; *ok tells which.
bool only_entries(const Packed& packed, std::uint64_t from, std::uint64_t length, bool& ok) {
    ok = true;
    while (length != 0 && ok) {
        const auto want = static_cast<std::uint32_t>(length < STREAM_BUFFER_SIZE ? length : STREAM_BUFFER_SIZE);
        const long n = trip_read(packed.fd, buffer, want, static_cast<std::int64_t>(from));
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        // '0' and '1' differ in bit 0 alone.
        static_assert((packing::CHOICE_PLAIN | 1) == packing::CHOICE_TYPOGRAPHIC);
        for (long i = 0; i < n; ++i)
            ok &= (buffer[i] | 1) == packing::CHOICE_TYPOGRAPHIC;
        from += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
    }
    return true;
}

int unpack(const char* packed_name, const char* text) {
    packed_label = trip_input_label(packed_name);
    int status = FILTER_STATUS_OK;
    const int in = trip_open_input(packed_name, &status);
    if (in < 0)
        return status;

    Packed packed{in, 0, false, 0};
    struct stat info;
    if (fstat(in, &info) != 0)
        return read_failed();
    if (S_ISREG(info.st_mode))
        packed.size = static_cast<std::uint64_t>(info.st_size);
    else if ((status = copy_stream(in, packed)) != FILTER_STATUS_OK)
        return status;

    if (packed.size < packing::PACKED_LENGTH_BYTES)
        return not_packed("it is shorter than the 4-byte length field");
    std::uint8_t field[packing::PACKED_LENGTH_BYTES];
    const std::uint64_t field_at = packed.size - packing::PACKED_LENGTH_BYTES;
    if (trip_read(packed.fd, field, packing::PACKED_LENGTH_BYTES, static_cast<std::int64_t>(field_at)) !=
        packing::PACKED_LENGTH_BYTES)
        return read_failed();
    const std::uint64_t entries = packing::decode_length(field);
    char reason[160];
    if (entries > field_at) {
        std::snprintf(reason, sizeof reason, "its length field counts %" PRIu64 " choice entries in %" PRIu64 " bytes",
                      entries, field_at);
        return not_packed(reason);
    }
    const std::uint64_t rendering = field_at - entries;
    bool ok = true;
    if (!only_entries(packed, rendering, entries, ok))
        return read_failed();
    if (!ok)
        return not_packed("its choice log holds a byte other than 0 and 1");
    // Counted while copying over the choice log and the rendering alike: the
    // entries hold no digraph, nor do they form one with the byte before.
    std::uint64_t digraphs = packed.digraphs;
    if (!packed.counted && !count_digraphs(packed, 0, rendering, digraphs))
        return read_failed();
    if (digraphs != entries) {
        std::snprintf(reason, sizeof reason, "its choice log has %" PRIu64 " %s for %" PRIu64 " %s", entries,
                      entries == 1 ? "entry" : "entries", digraphs, digraphs == 1 ? "digraph" : "digraphs");
        return not_packed(reason);
    }

    if ((status = destination_open(text)) != FILTER_STATUS_OK)
        return status;
    trip_start(FILTER_BODY_OF(typo_unpack), destination_fd(), trip_output_label(text));
    trip_feed(CHANNEL_IN1, {packed.fd, 0, rendering, packed_label});
    trip_feed(CHANNEL_IN2, {packed.fd, static_cast<std::int64_t>(rendering), entries, packed_label});
    const int code = trip_run();
    if (code < 0)
        return -code;
    if ((status = trip_read_failure()) != FILTER_STATUS_OK)
        return status;
    return destination_commit();
}

constexpr TripProgram TYPO_UNPACK{"typo-unpack", "PACKED TEXT",
                                  "Rebuilds TEXT byte for byte from PACKED, a file written by typo-pack.", unpack};

} // namespace

int main(int argc, char** argv) { return trip_main(argc, argv, TYPO_UNPACK); }
