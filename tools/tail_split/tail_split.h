// tail-split SOURCE OUTPUT: the constants of the program, shared with its tests.
#ifndef TYPOTRIP_TAIL_SPLIT_H
#define TYPOTRIP_TAIL_SPLIT_H

// Exit statuses.
inline constexpr int TAIL_SPLIT_STATUS_DONE = 0; // split done, or no block to split
inline constexpr int TAIL_SPLIT_STATUS_OPEN = 1; // a file is missing, cannot be opened, or output is the source
inline constexpr int TAIL_SPLIT_STATUS_COPY = 2; // the copy or a file operation failed; nothing was cut

// A trailed block ends in its payload length, 32-bit unsigned little-endian.
inline constexpr int TAIL_SPLIT_LENGTH_BYTES = 4;
// The payload goes through one buffer of this size.
inline constexpr int TAIL_SPLIT_BUFFER_SIZE = 65536;

#endif
