// typo-unpack PACKED TEXT
//
// Checks that PACKED is a packed file, then reads the rendering and the
// choice log at two file positions and rebuilds TEXT in one pass. A PACKED
// that cannot seek is first copied into an unnamed temporary file, and its
// digraphs are counted as it is copied. Where TEXT is a file linked into place
// only at the end, the rendering is read once: the entries are counted and
// checked as they are taken, and a PACKED that is not a packed file is refused
// before the link; a pipe or a device gets nothing before the whole check.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "packing/packed_check.h"
#include "trip/destination.h"
#include "trip/report.h"
#include "trip/trip.h"
#include "typo_unpack/typo_unpack.h"

namespace {

// The status of a verdict of the check, reported.
int packed_verdict_status(PackedVerdict verdict, const char* packed_label, const char* reason) {
    switch (verdict) {
    case PACKED_FILE:
        break;
    case PACKED_NOT:
        return trip_report(STATUS_MISMATCH, "%s is not a packed file: %s", packed_label, reason);
    case PACKED_READ_FAILED:
        return trip_fail_errno(STATUS_IO, packed_label, errno);
    case PACKED_WRITE_FAILED:
        return trip_fail_errno(STATUS_IO, "temporary file", errno);
    }
    return STATUS_OK;
}

int unpack_into(const char* packed_name, const char* text) {
    const char* packed_label = trip_input_label(packed_name);
    int status = STATUS_OK;
    const int in = trip_open_input(packed_name, &status);
    if (in < 0)
        return status;

    if ((status = destination_refuse_input(text, in, packed_label)) != STATUS_OK)
        return status;

    PackedFile packed{.fd = in, .start = 0, .size = 0, .counted = false, .digraphs = 0};
    struct stat info;
    if (fstat(in, &info) != 0)
        return trip_fail_errno(STATUS_IO, packed_label, errno);
    PackedVerdict verdict = PACKED_FILE;
    if (S_ISREG(info.st_mode)) {
        if ((status = trip_regular_extent(in, packed_label, &packed.start, &packed.size)) != STATUS_OK)
            return status;
    } else {
        const int copy = trip_temporary_file();
        if (copy < 0)
            return STATUS_IO;
        verdict = copy_packed_stream(in, copy, packed);
    }
    PackedLayout layout{};
    char reason[160];
    if (verdict == PACKED_FILE)
        verdict = check_packed_layout(packed, layout, reason, sizeof reason);
    // The contents are checked before the first byte is written, or, for a
    // seekable PACKED and a destination linked at the end, as it is written.
    bool checked_after = false;
    if (verdict == PACKED_FILE) {
        if ((status = destination_open(text)) != STATUS_OK)
            return status;
        checked_after = destination_replaces() && !packed.counted;
        if (!checked_after)
            verdict = check_packed_contents(packed, layout, reason, sizeof reason);
    }
    if ((status = packed_verdict_status(verdict, packed_label, reason)) != STATUS_OK)
        return status;
    trip_start(FILTER_BODY_OF(typo_unpack), destination_output());
    const auto start = static_cast<std::int64_t>(packed.start);
    trip_feed(CHANNEL_IN1, {packed.fd, start, layout.rendering, packed_label});
    trip_feed(CHANNEL_IN2,
              {packed.fd, start + static_cast<std::int64_t>(layout.rendering), layout.entries, packed_label});
    const int code = trip_run();
    if (code < 0)
        return -code;
    if ((status = trip_read_failure()) != STATUS_OK)
        return status;
    if (checked_after && (typo_unpack::entry_tally.taken != layout.entries || typo_unpack::entry_tally.other)) {
        // Not a packed file: the check says why, in its own words.
        verdict = check_packed_contents(packed, layout, reason, sizeof reason);
        if (verdict == PACKED_FILE) { // the file changed while it was read
            errno = EIO;
            verdict = PACKED_READ_FAILED;
        }
        return packed_verdict_status(verdict, packed_label, reason);
    }
    return destination_commit();
}

int unpack(const char* packed_name, const char* text) {
    const int status = unpack_into(packed_name, text);
    if (status != STATUS_OK)
        destination_discard();
    return status;
}

constexpr TripProgram TYPO_UNPACK{"typo-unpack", "PACKED TEXT",
                                  "Rebuilds TEXT byte for byte from PACKED, a file written by typo-pack.", unpack};

} // namespace

int main(int argc, char** argv) { return trip_main(argc, argv, TYPO_UNPACK); }
