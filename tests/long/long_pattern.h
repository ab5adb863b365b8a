// The periodic streams of the long tests. One period of a typographic text,
// made of small pieces, is stated together with everything the programs make
// of it: its ASCII rendering, the origin log of that rendering, the backward
// log and the choice log, all written out by hand per piece. Every piece ends
// in a byte that begins no digraph, so pieces and periods never interact, and
// a stream of whole periods has whole periods of each product.
//
// A stream is a lead of plain letters ('x'; '0' in the per-byte logs, nothing
// in the choice log) followed by whole periods. The lead is chosen so that one
// marked en dash (the anchor) begins exactly at position WRAP - 1 of the
// anchor's stream, the ASCII rendering or the text, so that a 32-bit position
// counter wraps in the middle of it.
#ifndef TYPOTRIP_LONG_PATTERN_H
#define TYPOTRIP_LONG_PATTERN_H

#include <cstdint>
#include <string>
#include <string_view>

enum class LongStream { text, ascii, origin, backward, choice };

// The stream whose positions are counted at the wrap: ASCII positions for
// digraph-log and typo-origins, text positions for typo-restore.
enum class LongAnchor { text, ascii };

struct LongPeriod {
    std::string text, ascii, origin, backward, choice;
    std::size_t anchor_text = 0;  // where the anchored en dash begins in text
    std::size_t anchor_ascii = 0; // and where its digraph begins in ascii
};

// The period, built from the pieces and checked against direct statements of
// the rendering, the logs and the restore; throws if the table is wrong.
const LongPeriod& long_period();

struct LongLayout {
    std::uint64_t lead = 0;    // plain letters in front of the periods
    std::uint64_t periods = 0; // whole periods after them
};

// Positions after the wrap: several MiB, far more than any window or buffer.
inline constexpr std::uint64_t LONG_POSITIONS_PAST_WRAP = std::uint64_t{4} << 20;

// The layout that puts the anchor at position wrap - 1 of `anchor`'s stream
// and goes on for LONG_POSITIONS_PAST_WRAP positions past the wrap.
LongLayout long_layout(LongAnchor anchor, std::uint64_t wrap);

struct LongShape {
    char lead_byte = 0;
    std::uint64_t lead = 0;
    std::string_view period;
    std::uint64_t periods = 0;
    std::uint64_t length() const { return lead + periods * period.size(); }
};

LongShape long_shape(LongStream stream, const LongLayout& layout);

bool parse_long_stream(std::string_view name, LongStream& stream);
bool parse_long_anchor(std::string_view name, LongAnchor& anchor);

#endif
