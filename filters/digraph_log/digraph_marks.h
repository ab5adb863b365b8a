// Marking a stretch of text at once: the log entry of every byte that can be
// judged, '1' where the byte and the next one form one of the six digraphs.
#ifndef TYPOTRIP_DIGRAPH_MARKS_H
#define TYPOTRIP_DIGRAPH_MARKS_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace digraph_log {

// entries[i] = LOG_DIGRAPH when bytes[i] and bytes[i + 1] form a digraph,
// else LOG_PLAIN, for i < n; reads the n + 1 bytes bytes[0] to bytes[n].
using MarkFunction = void (*)(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries);

// The fastest version this machine runs: SSE2 on every x86-64, AVX2 where the
// processor reports it, else the portable loop.
void mark_digraphs(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries);

// One byte at a time through a table: every machine.
void mark_digraphs_portable(const std::uint8_t* bytes, std::size_t n, std::uint8_t* entries);

// Every marking loop of this build that this machine runs, the portable one
// first, for the tests that hold them to each other.
struct MarkVariant {
    const char* name;
    MarkFunction mark;
};
std::span<const MarkVariant> mark_variants();

} // namespace digraph_log

#endif
