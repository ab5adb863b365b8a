// typo-unpack's check over any bytes F taken as a packed file, read at its
// positions and as a stream: it says "packed" exactly when F holds the
// length field, the length fits, the choice log holds only '0' and '1' and
// has one entry per digraph of the rendering; and then every unpack body
// writes what typo-restore writes from the rendering and that log.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.h"
#include "packing/packed_check.h"
#include "support/packing_oracle.h"
#include "typo_unpack/typo_unpack.h"

namespace {

const NamedBody check{"check_packed_file", nullptr};

// The file's parts, when it is a packed file.
bool packed_directly(const std::string& file, std::string& ascii, std::string& choice) {
    if (file.size() < 4)
        return false;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 4; ++i)
        length |= std::uint64_t{static_cast<unsigned char>(file[file.size() - 4 + i])} << (8 * i);
    if (length > file.size() - 4)
        return false;
    ascii = file.substr(0, file.size() - 4 - length);
    choice = file.substr(ascii.size(), length);
    const std::string backward = expected_backward_log(ascii);
    return std::all_of(choice.begin(), choice.end(), [](char e) { return e == '0' || e == '1'; }) &&
           static_cast<std::uint64_t>(std::count(backward.begin(), backward.end(), '1')) == length;
}

int memory_file(const std::string& bytes) {
    const int fd = memfd_create("packed", 0);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase c = decode_fuzz_input(data, size, 1);
    const std::string& file = c.streams[0];
    std::string ascii;
    std::string choice;
    const bool packed = packed_directly(file, ascii, choice);

    const int fd = memory_file(file);
    PackedLayout layout{};
    char reason[160];
    const PackedFile seekable{.fd = fd, .start = 0, .size = file.size(), .counted = false, .digraphs = 0};
    check_same(check, c, "verdict at positions", packed ? PACKED_FILE : PACKED_NOT,
               check_packed_file(seekable, layout, reason, sizeof reason));
    // The same file after bytes that are not its own, as standard input
    // holds it when something has read from it before.
    const std::string before = "a header -- <\"\n";
    const int framed_fd = memory_file(before + file);
    const PackedFile framed{
        .fd = framed_fd, .start = before.size(), .size = file.size(), .counted = false, .digraphs = 0};
    check_same(check, c, "verdict after other bytes", packed ? PACKED_FILE : PACKED_NOT,
               check_packed_file(framed, layout, reason, sizeof reason));
    close(framed_fd);
    const int copy = memfd_create("copy", 0);
    PackedFile streamed{};
    check_same(check, c, "copy", PACKED_FILE, copy_packed_stream(fd, copy, streamed));
    check_same(check, c, "verdict as a stream", packed ? PACKED_FILE : PACKED_NOT,
               check_packed_file(streamed, layout, reason, sizeof reason));
    close(copy);
    close(fd);
    if (!packed)
        return 0;
    check_same(check, c, "rendering length", static_cast<long>(ascii.size()), static_cast<long>(layout.rendering));
    const std::string expected = unpack_directly(ascii, choice);
    for (const NamedBody& body : typo_unpack::bodies())
        check_same(body, c, "unpacked text", expected, run_fuzzed(body, c, {ascii, choice}).output);
    return 0;
}
