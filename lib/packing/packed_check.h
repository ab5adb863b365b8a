// Whether a file is a packed file, decided before anything is written: it
// holds at least the length field, the length fits, every choice entry is '0'
// or '1', and the choice log has exactly one entry per digraph occurrence of
// the rendering.
#ifndef TYPOTRIP_PACKED_CHECK_H
#define TYPOTRIP_PACKED_CHECK_H

#include <cstddef>
#include <cstdint>

struct PackedFile {
    int fd;              // read with pread
    std::uint64_t start; // where the packed file begins in it
    std::uint64_t size;  // from there
    bool counted;        // the digraphs were counted while the file was copied
    std::uint64_t digraphs;
};

// Where the parts of a packed file lie, from its start: the rendering first,
// the choice log after it.
struct PackedLayout {
    std::uint64_t rendering; // its length
    std::uint64_t entries;   // the choice log's length
};

enum PackedVerdict {
    PACKED_FILE,
    PACKED_NOT,          // the reason is written
    PACKED_READ_FAILED,  // errno says why
    PACKED_WRITE_FAILED, // the copy could not be written; errno says why
};

// Copies everything `in` delivers into `copy`, counting the digraphs of every
// byte but the last four (the length field) on the way, for a file that
// cannot seek; fills `file` with the copy.
PackedVerdict copy_packed_stream(int in, int copy, PackedFile& file);

// Checks `file`; on PACKED_NOT, `reason` says what is wrong. The check in
// two parts: the layout (the length field, and that the length fits), then
// the contents (every entry '0' or '1', one entry per digraph), which reads
// the choice log and, unless it was counted as it was copied, the rendering.
PackedVerdict check_packed_file(const PackedFile& file, PackedLayout& layout, char* reason, std::size_t reason_size);
PackedVerdict check_packed_layout(const PackedFile& file, PackedLayout& layout, char* reason, std::size_t reason_size);
PackedVerdict check_packed_contents(const PackedFile& file, const PackedLayout& layout, char* reason,
                                    std::size_t reason_size);

#endif
