// typo-unpack PACKED TEXT
//
// Checks that PACKED is a packed file before it writes anything, then reads
// the rendering and the choice log at two file positions and rebuilds TEXT in
// one pass. A PACKED that cannot seek is first copied into an unnamed
// temporary file, and its digraphs are counted as it is copied.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "trip/destination.h"
#include "packing/packed_check.h"
#include "trip/trip.h"
#include "typo_unpack/typo_unpack.h"

namespace {

int unpack(const char* packed_name, const char* text) {
    const char* packed_label = trip_input_label(packed_name);
    int status = STATUS_OK;
    const int in = trip_open_input(packed_name, &status);
    if (in < 0)
        return status;

    PackedFile packed{in, 0, false, 0};
    struct stat info;
    if (fstat(in, &info) != 0)
        return trip_fail_errno(STATUS_IO, packed_label, errno);
    PackedVerdict verdict = PACKED_FILE;
    if (S_ISREG(info.st_mode)) {
        packed.size = static_cast<std::uint64_t>(info.st_size);
    } else {
        const int copy = trip_temporary_file();
        if (copy < 0)
            return STATUS_IO;
        verdict = copy_packed_stream(in, copy, packed);
    }
    PackedLayout layout{};
    char reason[160];
    if (verdict == PACKED_FILE)
        verdict = check_packed_file(packed, layout, reason, sizeof reason);
    switch (verdict) {
    case PACKED_FILE:
        break;
    case PACKED_NOT:
        std::fprintf(stderr, "typo-unpack: %s is not a packed file: %s\n", packed_label, reason);
        return STATUS_MISMATCH;
    case PACKED_READ_FAILED:
        return trip_fail_errno(STATUS_IO, packed_label, errno);
    case PACKED_WRITE_FAILED:
        return trip_fail_errno(STATUS_IO, "temporary file", errno);
    }

    if ((status = destination_open(text)) != STATUS_OK)
        return status;
    trip_start(FILTER_BODY_OF(typo_unpack), destination_fd(), trip_output_label(text));
    trip_feed(CHANNEL_IN1, {packed.fd, 0, layout.rendering, packed_label});
    trip_feed(CHANNEL_IN2, {packed.fd, static_cast<std::int64_t>(layout.rendering), layout.entries, packed_label});
    const int code = trip_run();
    if (code < 0)
        return -code;
    if ((status = trip_read_failure()) != STATUS_OK)
        return status;
    return destination_commit();
}

constexpr TripProgram TYPO_UNPACK{"typo-unpack", "PACKED TEXT",
                                  "Rebuilds TEXT byte for byte from PACKED, a file written by typo-pack.", unpack};

} // namespace

int main(int argc, char** argv) { return trip_main(argc, argv, TYPO_UNPACK); }
