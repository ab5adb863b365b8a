// The packed file: the ASCII rendering of a text, then its choice log (one
// entry per digraph occurrence of the rendering), then the length of the
// choice log as a 32-bit unsigned little-endian number. The choice log and
// its length are a trailed block, as tail-split takes it off. The choice
// log's entries are typo_pairs::LOG_ONE where the digraph stands for a
// typographic character, LOG_ZERO where the text had it already.
#ifndef TYPOTRIP_PACKED_FORMAT_H
#define TYPOTRIP_PACKED_FORMAT_H

#include <cstdint>

namespace packing {

inline constexpr int PACKED_LENGTH_BYTES = 4;
// The longest choice log the length field can describe.
inline constexpr std::uint64_t PACKED_MAX_CHOICES = 0xFFFFFFFFu;

// Byte by byte, so that the field is the same on every machine.
inline void encode_length(std::uint32_t length, std::uint8_t field[PACKED_LENGTH_BYTES]) {
    for (int i = 0; i < PACKED_LENGTH_BYTES; ++i)
        field[i] = static_cast<std::uint8_t>(length >> (8 * i));
}

inline std::uint32_t decode_length(const std::uint8_t field[PACKED_LENGTH_BYTES]) {
    std::uint32_t length = 0;
    for (int i = 0; i < PACKED_LENGTH_BYTES; ++i)
        length |= std::uint32_t{field[i]} << (8 * i);
    return length;
}

} // namespace packing

#endif
