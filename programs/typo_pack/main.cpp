// typo-pack TEXT PACKED
//
// Reads TEXT once, from start to end, and writes PACKED: the rendering as it
// is made, then the choice log, then its length. The choice log waits in a
// buffer of its own and, when it outgrows that, in an unnamed temporary file,
// eight entries to a byte.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
// The spilled entries on their way to the output: read as bits into the
// last eighth, made entries again over the whole of it.
std::uint8_t copy_buffer[STREAM_BUFFER_SIZE];

int spill_fd = -1;
std::uint64_t spilled = 0; // entries in the temporary file, eight to a byte
const char* text_label = nullptr;
const char* packed_label = nullptr;

std::uint64_t held_entries(const Channel* choice) { return static_cast<std::uint64_t>(choice->cur - choice->base); }

int too_long() {
    return trip_fail(STATUS_IO, text_label,
                     "its choice log has more than 4294967295 entries, more than a packed file can describe");
}

// The spilled entries are bits in the temporary file, so that what is
// written and read back is an eighth of the log (typo_pack::choice_bits).
constexpr std::size_t BLOCK_ENTRIES = 64;
constexpr std::size_t BLOCK_BITS = BLOCK_ENTRIES / 8;

// Moves the held entries into the temporary file, as bits: a full window
// (the body hands it over only then), a whole number of blocks.
static_assert(CHOICE_WINDOW % BLOCK_ENTRIES == 0);
int spill(Channel* choice) {
    if (spill_fd < 0 && (spill_fd = trip_temporary_file()) < 0)
        return STATUS_IO;
    const auto blocks = static_cast<std::size_t>(held_entries(choice) / BLOCK_ENTRIES); // within the window
    typo_pack::choice_bits().to_bits(choice->base, blocks, choice->base);
    if (!trip_write_all(spill_fd, choice->base, blocks * BLOCK_BITS))
        return trip_fail_errno(STATUS_IO, "temporary file", errno);
    spilled += blocks * BLOCK_ENTRIES;
    stream_set_window(choice, choice_buffer, CHOICE_WINDOW);
    return spilled > packing::PACKED_MAX_CHOICES ? too_long() : STATUS_OK;
}

// Copies the spilled entries from the temporary file to the end of PACKED,
// a buffer at a time. A file shorter than what was spilled into it is a
// failure (EIO).
bool append_spilled(const TripOutput& out) {
    constexpr std::uint32_t PIECE = STREAM_BUFFER_SIZE / 8; // whole blocks: spilled is whole windows
    static_assert(CHOICE_WINDOW / 8 % PIECE == 0 && PIECE % BLOCK_BITS == 0);
    std::uint8_t* const bits = copy_buffer + STREAM_BUFFER_SIZE - PIECE;
    const std::uint64_t size = spilled / 8;
    for (std::uint64_t from = 0; from < size; from += PIECE) {
        for (std::uint32_t got = 0; got < PIECE;) {
            const long n = trip_read(spill_fd, bits + got, PIECE - got, static_cast<std::int64_t>(from + got));
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return false;
            }
            got += static_cast<std::uint32_t>(n);
        }
        typo_pack::choice_bits().to_entries(bits, PIECE / BLOCK_BITS, copy_buffer);
        if (!trip_output_write(out, copy_buffer, STREAM_BUFFER_SIZE))
            return false;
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
