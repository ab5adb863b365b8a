// tail-split SOURCE OUTPUT
// Moves the trailed block at the end of SOURCE (payload, then its length as
// 32-bit unsigned little-endian) into OUTPUT, then cuts SOURCE back to where
// the payload began. SOURCE is cut only once the payload is safely in OUTPUT.
#include "tail_split.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "packing/packed_format.h"

// File positions are 64-bit, so sources of 2 GiB and more split like any other.
static_assert(sizeof(off_t) >= 8, "tail-split needs 64-bit file positions (_FILE_OFFSET_BITS=64)");
// A trailed block ends in the length field of the packed file.
static_assert(TAIL_SPLIT_LENGTH_BYTES == packing::PACKED_LENGTH_BYTES);

namespace {

unsigned char copy_buffer[TAIL_SPLIT_BUFFER_SIZE];

// True when `path` names the open source (same device and inode, so hard
// links and symbolic links count): opening it with "wb" would empty it.
bool names_the_source(const char* path, std::FILE* source) {
    struct stat target;
    if (stat(path, &target) != 0)
        return false; // does not exist yet, so it cannot be the source
    struct stat opened;
    if (fstat(fileno(source), &opened) != 0)
        return true; // cannot tell: refuse rather than risk the source
    return opened.st_dev == target.st_dev && opened.st_ino == target.st_ino;
}

// Puts what was written on disk. Pipes, terminals and devices cannot be
// synced (EINVAL, EROFS); what they accepted is all they will ever get, so
// for them that is no failure. A regular file has to sync.
bool sync_output(std::FILE* output) {
    if (fsync(fileno(output)) == 0)
        return true;
    const int error = errno;
    struct stat opened;
    return (error == EINVAL || error == EROFS) && fstat(fileno(output), &opened) == 0 && !S_ISREG(opened.st_mode);
}

// Copies `length` bytes from the source's current position to the output,
// one buffer at a time; false unless every read and write was complete.
bool copy_payload(std::FILE* source, std::FILE* output, std::uint32_t length) {
    std::uint32_t remaining = length;
    while (remaining != 0) {
        const std::uint32_t request =
            remaining < std::uint32_t{TAIL_SPLIT_BUFFER_SIZE} ? remaining : std::uint32_t{TAIL_SPLIT_BUFFER_SIZE};
        if (std::fread(copy_buffer, 1, request, source) != request)
            return false;
        if (std::fwrite(copy_buffer, 1, request, output) != request)
            return false;
        remaining -= request;
    }
    return true;
}

// Reads the length field from the last four bytes of a source of `size` bytes.
bool read_length(std::FILE* source, off_t size, std::uint32_t& length) {
    std::uint8_t field[TAIL_SPLIT_LENGTH_BYTES];
    if (fseeko(source, size - TAIL_SPLIT_LENGTH_BYTES, SEEK_SET) != 0 ||
        std::fread(field, 1, sizeof field, source) != sizeof field)
        return false;
    length = packing::decode_length(field);
    return true;
}

// The split itself, with both files open; closes the output. The source is
// cut only after the output has been flushed, synced and closed without error.
int split(std::FILE* source, std::FILE* output) {
    off_t size = -1;
    if (fseeko(source, 0, SEEK_END) != 0 || (size = ftello(source)) < 0) {
        std::fclose(output);
        return TAIL_SPLIT_STATUS_COPY;
    }
    // No block: a source shorter than the length field, or a payload that would
    // start in front of the file. Nothing to copy, nothing to cut.
    std::uint32_t length = 0;
    if (size < TAIL_SPLIT_LENGTH_BYTES) {
        std::fclose(output);
        return TAIL_SPLIT_STATUS_DONE;
    }
    if (!read_length(source, size, length)) {
        std::fclose(output);
        return TAIL_SPLIT_STATUS_COPY;
    }
    const off_t block_space = size - TAIL_SPLIT_LENGTH_BYTES;
    if (off_t{length} > block_space) {
        std::fclose(output);
        return TAIL_SPLIT_STATUS_DONE;
    }

    const off_t payload_start = block_space - off_t{length};
    const bool copied = fseeko(source, payload_start, SEEK_SET) == 0 && copy_payload(source, output, length) &&
                        std::fflush(output) == 0 && sync_output(output);
    const bool closed = std::fclose(output) == 0;
    if (!copied || !closed)
        return TAIL_SPLIT_STATUS_COPY;
    if (ftruncate(fileno(source), payload_start) != 0)
        return TAIL_SPLIT_STATUS_COPY;
    return TAIL_SPLIT_STATUS_DONE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return TAIL_SPLIT_STATUS_OPEN;
    std::FILE* source = std::fopen(argv[1], "r+b");
    if (source == nullptr)
        return TAIL_SPLIT_STATUS_OPEN;
    if (argc < 3 || names_the_source(argv[2], source)) {
        std::fclose(source);
        return TAIL_SPLIT_STATUS_OPEN;
    }
    std::FILE* output = std::fopen(argv[2], "wb");
    if (output == nullptr) {
        std::fclose(source);
        return TAIL_SPLIT_STATUS_OPEN;
    }
    const int status = split(source, output);
    // Nothing was written through the source stream, so closing it cannot lose
    // data; the cut, if any, is already done.
    std::fclose(source);
    return status;
}
