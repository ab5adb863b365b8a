// typo-pack TEXT PACKED
//
// Reads TEXT once, from start to end, and writes PACKED: the rendering as it
// is made, then the choice log, then its length. The choice log waits in a
// buffer of its own and, when it outgrows that, in an unnamed temporary file.
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "packing/packed_format.h"
#include "trip/destination.h"
#include "trip/io.h"
#include "trip/report.h"
#include "trip/trip.h"
#include "typo_pack/typo_pack.h"

namespace {

using typo_pack::CHANNEL_CHOICE;

// The choice log held in memory before it spills into a temporary file.
constexpr std::uint32_t CHOICE_WINDOW = 1u << 20;
std::uint8_t choice_buffer[CHOICE_WINDOW];
// The spilled entries on their way to an output that sendfile cannot write
// to; the choice buffer still holds the entries that follow them.
std::uint8_t copy_buffer[STREAM_BUFFER_SIZE];

int spill_fd = -1;
std::uint64_t spilled = 0; // entries in the temporary file
const char* text_label = nullptr;
const char* packed_label = nullptr;

std::uint64_t held_entries(const Channel* choice) { return static_cast<std::uint64_t>(choice->cur - choice->base); }

int too_long() {
    return trip_fail(STATUS_IO, text_label,
                     "its choice log has more than 4294967295 entries, more than a packed file can describe");
}

// Moves the held entries into the temporary file.
int spill(Channel* choice) {
    if (spill_fd < 0 && (spill_fd = trip_temporary_file()) < 0)
        return STATUS_IO;
    if (!trip_write_all(spill_fd, choice->base, held_entries(choice)))
        return trip_fail_errno(STATUS_IO, "temporary file", errno);
    spilled += held_entries(choice);
    stream_set_window(choice, choice_buffer, CHOICE_WINDOW);
    return spilled > packing::PACKED_MAX_CHOICES ? too_long() : STATUS_OK;
}

// The most one sendfile is asked to move: its count is a size_t, 32 bits on
// the 32-bit machines, where the spilled entries may pass 4 GiB. (Linux moves
// at most about 2 GiB in one call anyway.)
constexpr std::uint64_t SENDFILE_PIECE = std::uint64_t{1} << 30;

// Copies the spilled entries from the temporary file to the end of PACKED.
bool append_spilled(const TripOutput& out) {
    off_t from = 0;
    while (static_cast<std::uint64_t>(from) < spilled) {
        const std::uint64_t left = spilled - static_cast<std::uint64_t>(from);
        const auto piece = static_cast<std::size_t>(left < SENDFILE_PIECE ? left : SENDFILE_PIECE);
        const ssize_t sent = sendfile(out.fd, spill_fd, &from, piece);
        if (sent > 0) {
            trip_output_wrote(out, static_cast<std::uint64_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent == 0 || (errno != EINVAL && errno != ENOSYS))
            return false;
        // An output that sendfile cannot write to (one opened for appending):
        // through a buffer of its own.
        for (;;) {
            const long n = trip_read(spill_fd, copy_buffer, STREAM_BUFFER_SIZE, from);
            if (n <= 0)
                return n == 0;
            if (!trip_output_write(out, copy_buffer, static_cast<std::uint64_t>(n)))
                return false;
            from += n;
        }
    }
    return true;
}

int pack_into(const char* text, const char* packed) {
    text_label = trip_input_label(text);
    packed_label = trip_output_label(packed);
    int status = STATUS_OK;
    const int in = trip_open_input(text, &status);
    if (in < 0)
        return status;
    if ((status = destination_refuse_input(packed, in, text_label)) != STATUS_OK ||
        (status = destination_open(packed)) != STATUS_OK)
        return status;
    const TripOutput out = destination_output();

    trip_start(FILTER_BODY_OF(typo_pack), out);
    Channel* choice = stream_channel(trip_context(), CHANNEL_CHOICE);
    stream_set_window(choice, choice_buffer, CHOICE_WINDOW);
    trip_feed(CHANNEL_IN1, {in, -1, 0, text_label});
    for (;;) {
        const int code = trip_run();
        if (code < 0)
            return -code;
        if (code != CHANNEL_CHOICE)
            break;
        if ((status = spill(choice)) != STATUS_OK)
            return status;
    }
    if ((status = trip_read_failure()) != STATUS_OK)
        return status;

    const std::uint64_t entries = spilled + held_entries(choice);
    if (entries > packing::PACKED_MAX_CHOICES)
        return too_long();
    // The spilled entries first, then those still held, then the length.
    if (spilled != 0 && !append_spilled(out))
        return trip_fail_errno(STATUS_IO, packed_label, errno);
    std::uint8_t field[packing::PACKED_LENGTH_BYTES];
    packing::encode_length(static_cast<std::uint32_t>(entries), field);
    if (!trip_output_write(out, choice->base, held_entries(choice)) ||
        !trip_output_write(out, field, packing::PACKED_LENGTH_BYTES))
        return trip_fail_errno(STATUS_IO, packed_label, errno);
    return destination_commit();
}

int pack(const char* text, const char* packed) {
    const int status = pack_into(text, packed);
    if (status != STATUS_OK)
        destination_discard();
    return status;
}

constexpr TripProgram TYPO_PACK{"typo-pack", "TEXT PACKED",
                                "Writes PACKED: the ASCII rendering of TEXT, its choice log and the log's length.",
                                pack};

} // namespace

int main(int argc, char** argv) { return trip_main(argc, argv, TYPO_PACK); }
