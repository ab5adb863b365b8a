// Making trailed blocks for the tests of tail-split.
#ifndef TYPOTRIP_TRAILED_BLOCK_H
#define TYPOTRIP_TRAILED_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tail_split.h"

// The length field: `length` as 32-bit unsigned little-endian.
inline std::string length_field(std::uint32_t length) {
    std::string field;
    for (int i = 0; i < TAIL_SPLIT_LENGTH_BYTES; ++i)
        field.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    return field;
}

// Bytes of every value, in an order that shows a chunk moved or repeated.
inline std::string pattern(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

#endif
