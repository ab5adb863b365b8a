// typo-reapply: the choices of a packed file carried across an edit of its
// rendering.
//
// A packed file holds a rendering A and its choice log C, one entry per
// digraph occurrence of A. EDITED is an edited copy of A. The matching pairs
// the digraph runs of EDITED with runs of A and so gives EDITED a choice log
// C' of its own: an edited run paired with an original run takes that run's
// entries, offset by offset; every other occurrence is new and gets the
// default. typo-restore's body then rebuilds the text from EDITED, its
// backward log and C'.
//
// The terms:
//  - an occurrence is a position p where bytes p and p + 1 form a digraph
//    (overlapping ones included), as digraph-log marks them;
//  - a run is a maximal stretch of two or more bytes in which every two
//    neighbours form a digraph: an occurrence at each of its offsets but the
//    last ("---" is one run of two occurrences, "<\"\">" two runs). Two runs
//    are equal when their bytes are;
//  - a text's skeleton is its runs, in order;
//  - normalised bytes: every maximal sequence of white space (09 to 0D, 20)
//    counts as one 20;
//  - the left context L(r) is up to CONTEXT_BYTES normalised bytes before
//    run r, nearest first, the right context R(r) up to CONTEXT_BYTES after
//    it; the gap g(i) is the normalised bytes between run i and run i + 1;
//  - the score s(i, j) of an original and an edited run is the length of the
//    common prefix of their left contexts plus that of their right ones; the
//    pair has full context when both left and both right contexts are equal.
//
// The matching, in five steps:
//  1. The skeleton script: Myers' greedy forward algorithm on the two
//     skeletons. On diagonal k of round d it steps down (an insertion) when
//     k = -d, or when k != d and V[k-1] < V[k+1], else right (a deletion):
//     on a tie the deletion wins. A step that would leave the edit graph is
//     not taken (the other one is, if it stays inside). When the distance
//     exceeds SCRIPT_MAX_DISTANCE the script matches no run.
//  2. Fixed pairs: a snake is a maximal stretch of consecutive matched pairs;
//     a pair is fixed when it and the FIXED_REACH pairs on each side of it lie
//     in its snake and all have full context.
//  3. Segments: the fixed pairs cut both skeletons into segments. In each,
//     the common subsequence of equal runs is chosen that has the most pairs,
//     then the largest weight (the scores of its pairs, plus CHAIN_BONUS for
//     every two consecutive pairs (i, j), (i + 1, j + 1) with g(i) = g(j)),
//     then is found first when traced from the segment's start, preferring a
//     match to skipping the original run, and that to skipping the edited run.
//  4. Moves: each edited run still unmatched, in order, takes the first still
//     unmatched original run with equal bytes and full context.
//  5. Choices: as above; the new occurrences get '1' (the digraph stands for
//     its character), or '0' with keep_new_digraphs.
#ifndef TYPOTRIP_TYPO_REAPPLY_H
#define TYPOTRIP_TYPO_REAPPLY_H

#include <cstdint>
#include <span>

namespace typo_reapply {

inline constexpr int CONTEXT_BYTES = 16;
inline constexpr int CHAIN_BONUS = 2 * CONTEXT_BYTES;
inline constexpr int FIXED_REACH = 4;
inline constexpr std::uint64_t SCRIPT_MAX_DISTANCE = 2000;

struct ReapplyInput {
    std::span<const std::uint8_t> original; // A, the rendering of the packed file
    std::span<const std::uint8_t> choices;  // C, one entry per occurrence of A
    std::span<const std::uint8_t> edited;   // EDITED
    bool keep_new_digraphs = false;
    // Where `original` and `edited` are mappings of files: the files, which
    // the passes from start to end read instead, and where in them the bytes begin.
    int original_fd = -1;
    std::uint64_t original_offset = 0;
    int edited_fd = -1;
    std::uint64_t edited_offset = 0;
    // The runs of `original` were found by scan_original, over it and what
    // follows it in the packed file.
    bool original_scanned = false;
};

// What the matching found, for the program's report and the tests.
struct ReapplyOutcome {
    bool too_far = false;       // the skeletons differ by more than SCRIPT_MAX_DISTANCE
    std::uint64_t distance = 0; // the script's distance, when not too far
    std::uint64_t original_runs = 0;
    std::uint64_t edited_runs = 0;
    std::uint64_t edited_occurrences = 0; // entries of C'
    std::uint64_t fixed_pairs = 0;
    std::uint64_t segment_pairs = 0;
    std::uint64_t moves = 0;
    int read_error = 0; // errno of a read of a file that failed (the mapping was read instead)
    bool read_error_in_edited = false;
};

// The matching the program runs: the runs found a block at a time with the
// widest vector instructions the processor has, full contexts compared from
// the raw bytes where that decides, segment programmes over the diagonals
// their distance allows, moves looked up by a hash of run and contexts.
// Afterwards choice_entries gives C' and backward_entries the backward log of
// EDITED, window by window. The input must stay mapped until then.
ReapplyOutcome fast_match(const ReapplyInput& input);

// The runs of a packed file's bytes before its length field, found ahead
// of fast_match for the packed-file check: returns their occurrences, which
// are the rendering's when the file is a packed file (its choice entries
// hold no digraph), and in *read_error the errno of a read of the file that
// failed, else 0. fast_match then takes these runs, with original_scanned.
std::uint64_t scan_original(std::span<const std::uint8_t> bytes, int fd, std::uint64_t offset, int* read_error);

// The occurrences of the rendering's runs that the last scan_original or
// fast_match found: the packed-file check's count, where the matching ran
// before the check.
std::uint64_t original_occurrences();

// The same matching written as defined, with plain loops: every context
// normalised afresh, each segment's programme over its whole rectangle, each
// move by a scan of every original run. It is the reference fast_match is held to.
ReapplyOutcome reference_match(const ReapplyInput& input);

// The next entries of C' (at most `room`) after the last match, in order;
// 0 at the end.
std::uint32_t choice_entries(std::uint8_t* out, std::uint32_t room);

// The next entries of EDITED's backward log: '1' at the first byte of every
// occurrence, '0' elsewhere; 0 at the end.
std::uint32_t backward_entries(std::uint8_t* out, std::uint32_t room);

// How many bytes of EDITED from `position` on (asked in increasing order
// after the last match) are, with *same, the rendering's bytes from
// *original on, which the matching compared and found equal; else, without
// *same, how many come before the next such stretch or the end.
std::uint64_t same_in_original(std::uint64_t position, bool* same, std::uint64_t* original);

// Gives back the memory of the last match.
void release_match();

} // namespace typo_reapply

#endif
