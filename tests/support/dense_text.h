// Seeded texts dense in everything the filters react to: the six typographic
// characters, their ASCII digraph bytes, fragments of E2 80 sequences, NUL,
// 0xFF and ordinary letters.
#ifndef TYPOTRIP_DENSE_TEXT_H
#define TYPOTRIP_DENSE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

std::string dense_text(std::uint64_t seed, std::size_t size);

#endif
