// typo-reapply [--keep-new-digraphs] PACKED EDITED TEXT
//
// Checks that PACKED is a packed file before it writes anything, maps PACKED
// and EDITED (an input that cannot seek is first copied into an unnamed
// temporary file), matches EDITED's runs with those of PACKED's rendering,
// and then runs typo-unpack's body on EDITED and the choice log the matching
// gives it, into TEXT: the body finds EDITED's digraph occurrences as it reads
// them, which is what typo-restore's body takes from EDITED's backward log.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "packing/packed_check.h"
#include "runtime/filter_driver.h"
#include "trip/destination.h"
#include "trip/io.h"
#include "trip/report.h"
#include "trip/trip.h"
#include "typo_reapply/mapped_array.h"
#include "typo_reapply/typo_reapply.h"
#include "typo_unpack/typo_unpack.h"

namespace {

using typo_reapply::memory_length;

#ifdef TYPOTRIP_REFERENCE_BODIES
constexpr auto MATCH = typo_reapply::reference_match;
#else
constexpr auto MATCH = typo_reapply::fast_match;
#endif

const char* edited_name = nullptr;
bool keep_new_digraphs = false;

// A piped input's copy, then EDITED's windows for the rebuild.
std::uint8_t copy_buffer[STREAM_BUFFER_SIZE];
std::uint8_t choice_buffer[STREAM_BUFFER_SIZE];
const std::uint8_t nothing[1] = {0};

// An input that can be read at any position: the file itself when it is a
// regular file, else a copy of everything it delivers. Returns the status.
int seekable_copy(int in, const char* label, int* fd, std::uint64_t* start, std::uint64_t* size) {
    struct stat info;
    if (fstat(in, &info) != 0)
        return trip_fail_errno(STATUS_IO, label, errno);
    if (S_ISREG(info.st_mode)) {
        *fd = in;
        return trip_regular_extent(in, label, start, size);
    }
    *start = 0;
    const int copy = trip_temporary_file();
    if (copy < 0)
        return STATUS_IO;
    std::uint64_t total = 0;
    for (;;) {
        const long n = trip_read(in, copy_buffer, STREAM_BUFFER_SIZE, -1);
        if (n < 0)
            return trip_fail_errno(STATUS_IO, label, errno);
        if (n == 0)
            break;
        if (!trip_write_all(copy, copy_buffer, static_cast<std::uint64_t>(n)))
            return trip_fail_errno(STATUS_IO, "temporary file", errno);
        total += static_cast<std::uint64_t>(n);
    }
    *fd = copy;
    *size = total;
    return STATUS_OK;
}

// The bytes start..start + size of a file, mapped read-only; where they
// cannot fit the address space, memory is exhausted. Every span over them
// then fits it too.
int map_file(int fd, std::uint64_t start, std::uint64_t size, const char* label, const std::uint8_t** bytes) {
    *bytes = nothing;
    if (size == 0)
        return STATUS_OK;
    void* place = mmap(nullptr, memory_length(start + size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (place == MAP_FAILED)
        return trip_fail_errno(STATUS_IO, label, errno);
    *bytes = static_cast<const std::uint8_t*>(place) + start;
    return STATUS_OK;
}

// EDITED, where it names a regular file that opens and maps, opened ahead of
// the packed-file check, so that the matching reads both files once, side by
// side, and gives the check its count; -1 where it is not (it is then opened
// after the check, as any other input is, and what fails is reported there).
int open_regular_quietly(const char* name, std::uint64_t* size, const std::uint8_t** bytes) {
    // Asked by name first: opening a FIFO or a device just to look at it
    // would take the place of its reader (a FIFO's writer could lose its
    // bytes); O_NONBLOCK, should the name be swapped for one in between.
    struct stat named;
    if (std::strcmp(name, "-") == 0 || stat(name, &named) != 0 || !S_ISREG(named.st_mode))
        return -1;
    const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info;
    void* place = MAP_FAILED;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= SIZE_MAX) {
        *size = static_cast<std::uint64_t>(info.st_size);
        place = *size == 0 ? const_cast<std::uint8_t*>(nothing)
                           : mmap(nullptr, static_cast<std::size_t>(*size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    if (place == MAP_FAILED) {
        close(fd);
        return -1;
    }
    *bytes = static_cast<const std::uint8_t*>(place);
    return fd;
}

typo_reapply::ReapplyInput match_input(const std::uint8_t* packed_bytes, const PackedFile& packed,
                                       const PackedLayout& layout, const std::uint8_t* edited_bytes, int edited_fd,
                                       std::uint64_t edited_start, std::uint64_t edited_size, bool scanned) {
    return {{packed_bytes, memory_length(layout.rendering)},
            {packed_bytes + layout.rendering, memory_length(layout.entries)},
            {edited_bytes, memory_length(edited_size)},
            keep_new_digraphs,
            packed.fd,
            packed.start,
            edited_fd,
            edited_start,
            scanned};
}

// A refill of the choice log, from the matching.
void serve_choices() {
    stream_deliver(stream_channel(trip_context(), CHANNEL_IN2), choice_buffer,
                   typo_reapply::choice_entries(choice_buffer, STREAM_BUFFER_SIZE));
}

// EDITED as the rebuild reads it, a window at a time, from where it begins
// in its file. Where the matching found its bytes equal to the rendering's,
// they are read from PACKED instead: an edited copy that was written a few
// bytes at a time (as sed writes) lies in the page cache in small pieces,
// which cost twice as much to read as the packed file's large ones.
struct EditedFeed {
    int edited_fd;
    std::uint64_t edited_start;
    int packed_fd;
    std::uint64_t packed_start;
    std::uint64_t position;
    const char* edited_label;
    const char* packed_label;
    int error;            // the errno of the read that failed, which ended the input
    const char* error_in; // and the file it read
};

void serve_edited(EditedFeed& feed) {
    std::uint32_t n = 0;
    if (feed.error == 0) {
        bool same = false;
        std::uint64_t original = 0;
        const std::uint64_t left = typo_reapply::same_in_original(feed.position, &same, &original);
        const std::uint32_t want = left < STREAM_BUFFER_SIZE ? static_cast<std::uint32_t>(left) : STREAM_BUFFER_SIZE;
        const int fd = same ? feed.packed_fd : feed.edited_fd;
        const std::uint64_t at = same ? feed.packed_start + original : feed.edited_start + feed.position;
        const long got = want == 0 ? 0 : trip_read(fd, copy_buffer, want, static_cast<std::int64_t>(at));
        if (got <= 0 && want != 0) { // the file ends before the bytes counted: it changed since
            feed.error = got == 0 ? EIO : errno;
            feed.error_in = same ? feed.packed_label : feed.edited_label;
        } else {
            n = static_cast<std::uint32_t>(got);
            feed.position += n;
        }
    }
    stream_deliver(stream_channel(trip_context(), CHANNEL_IN1), copy_buffer, n);
}

int reapply_into(const char* packed_name, const char* text) {
    if (std::strcmp(packed_name, "-") == 0 && std::strcmp(edited_name, "-") == 0)
        return trip_fail(STATUS_USAGE, "standard input", "cannot be both PACKED and EDITED");
    const char* packed_label = trip_input_label(packed_name);
    const char* edited_label = trip_input_label(edited_name);
    int status = STATUS_OK;
    const int packed_in = trip_open_input(packed_name, &status);
    if (packed_in < 0)
        return status;

    if ((status = destination_refuse_input(text, packed_in, packed_label)) != STATUS_OK)
        return status;
    PackedFile packed{.fd = packed_in, .start = 0, .size = 0, .counted = false, .digraphs = 0};
    struct stat info;
    if (fstat(packed_in, &info) != 0)
        return trip_fail_errno(STATUS_IO, packed_label, errno);
    PackedVerdict verdict = PACKED_FILE;
    const std::uint8_t* packed_bytes = nullptr;
    bool scanned = false;
    int edited_in = -1;
    std::uint64_t early_size = 0;
    const std::uint8_t* early_bytes = nullptr;
    typo_reapply::ReapplyOutcome outcome{};
    bool matched = false;
    if (S_ISREG(info.st_mode)) {
        if ((status = trip_regular_extent(packed_in, packed_label, &packed.start, &packed.size)) != STATUS_OK ||
            (status = map_file(packed.fd, packed.start, packed.size, packed_label, &packed_bytes)) != STATUS_OK)
            return status;
#ifndef TYPOTRIP_REFERENCE_BODIES
        // The runs are found once: their occurrences are the count the check
        // wants. Where EDITED is a regular file the whole matching runs first,
        // on the layout the length field gives, reading both files side by side.
        PackedLayout early{};
        char early_reason[160];
        int failed = 0;
        if (packed.size >= 4 && check_packed_layout(packed, early, early_reason, sizeof early_reason) == PACKED_FILE &&
            (edited_in = open_regular_quietly(edited_name, &early_size, &early_bytes)) >= 0) {
            outcome = MATCH(match_input(packed_bytes, packed, early, early_bytes, edited_in, 0, early_size, false));
            packed.digraphs = typo_reapply::original_occurrences();
            packed.counted = matched = true;
            failed = outcome.read_error_in_edited ? 0 : outcome.read_error;
        } else if (packed.size >= 4) {
            packed.digraphs = typo_reapply::scan_original({packed_bytes, memory_length(packed.size - 4)}, packed.fd,
                                                          packed.start, &failed);
            packed.counted = scanned = true;
        }
        // A count that a failed read cut short says nothing about the file.
        if (failed != 0)
            return trip_fail_errno(STATUS_IO, packed_label, failed);
#endif
    } else {
        const int copy = trip_temporary_file();
        if (copy < 0)
            return STATUS_IO;
        verdict = copy_packed_stream(packed_in, copy, packed);
    }
    PackedLayout layout{};
    char reason[160];
    if (verdict == PACKED_FILE)
        verdict = check_packed_file(packed, layout, reason, sizeof reason);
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

    if (edited_in < 0 && (edited_in = trip_open_input(edited_name, &status)) < 0)
        return status;
    if ((status = destination_refuse_input(text, edited_in, edited_label)) != STATUS_OK)
        return status;
    int edited_fd = -1;
    std::uint64_t edited_start = 0, edited_size = 0;
    if ((status = seekable_copy(edited_in, edited_label, &edited_fd, &edited_start, &edited_size)) != STATUS_OK)
        return status;

    matched = matched && edited_fd == edited_in && edited_start == 0 && edited_size == early_size;
    const std::uint8_t* edited_bytes = early_bytes;
    if (!matched) { // EDITED was not matched before the check
        if ((packed_bytes == nullptr && (status = map_file(packed.fd, packed.start, layout.rendering + layout.entries,
                                                           packed_label, &packed_bytes)) != STATUS_OK) ||
            (status = map_file(edited_fd, edited_start, edited_size, edited_label, &edited_bytes)) != STATUS_OK)
            return status;
        outcome = MATCH(
            match_input(packed_bytes, packed, layout, edited_bytes, edited_fd, edited_start, edited_size, scanned));
    }
    if (outcome.read_error != 0)
        return trip_fail_errno(STATUS_IO, outcome.read_error_in_edited ? edited_label : packed_label,
                               outcome.read_error);
    if (outcome.too_far)
        trip_report(STATUS_OK,
                    "%s: its digraph runs differ from those of %s in more than %llu places; "
                    "only runs with the same context were matched",
                    edited_label, packed_label, static_cast<unsigned long long>(typo_reapply::SCRIPT_MAX_DISTANCE));

    if ((status = destination_open(text)) != STATUS_OK)
        return status;
    trip_start(FILTER_BODY_OF(typo_unpack), destination_output());
    EditedFeed feed{edited_fd, edited_start, packed.fd, packed.start, 0, edited_label, packed_label, 0, nullptr};
    for (;;) {
        const int code = trip_run();
        if (code == CHANNEL_IN1) {
            serve_edited(feed);
            continue;
        }
        if (code == CHANNEL_IN2) {
            serve_choices();
            continue;
        }
        if (code < 0)
            return -code;
        break;
    }
    if (feed.error != 0)
        return trip_fail_errno(STATUS_IO, feed.error_in, feed.error);
    return destination_commit();
}

int reapply(const char* packed_name, const char* text) {
    const int status = reapply_into(packed_name, text);
    if (status != STATUS_OK)
        destination_discard();
    return status;
}

constexpr TripProgram TYPO_REAPPLY{
    "typo-reapply", "[--keep-new-digraphs] PACKED EDITED TEXT",
    "Writes TEXT: EDITED, an edited copy of the rendering in PACKED (a file written by typo-pack),\n"
    "with the typography of PACKED put back. New digraphs become their characters, or stay\n"
    "as they are with --keep-new-digraphs.",
    reapply};

bool is_option(const char* word) { return word[0] == '-' && word[1] == '-'; }

char end_of_options[] = "--";

} // namespace

// The option and the three operands are taken here; trip_main then runs the
// program on PACKED and TEXT as the other trip programs run (help, version,
// usage, the stack check, the destination dropped on failure).
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0))
        return trip_main(argc, argv, TYPO_REAPPLY);
    char* operands[3] = {};
    int count = 0;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        if (!options_end && std::strcmp(argv[i], "--") == 0) {
            options_end = true;
        } else if (!options_end && is_option(argv[i])) {
            if (std::strcmp(argv[i], "--keep-new-digraphs") == 0) {
                keep_new_digraphs = true;
                continue;
            }
            char* unknown[] = {argv[0], argv[i], argv[i], nullptr}; // reported as an unknown option
            return trip_main(3, unknown, TYPO_REAPPLY);
        } else {
            if (count < 3)
                operands[count] = argv[i];
            ++count;
        }
    }
    if (count != 3) {
        char* alone[] = {argv[0], nullptr}; // reported as a wrong number of operands
        return trip_main(1, alone, TYPO_REAPPLY);
    }
    edited_name = operands[1];
    char* shaped[] = {argv[0], end_of_options, operands[0], operands[2], nullptr};
    return trip_main(4, shaped, TYPO_REAPPLY);
}
