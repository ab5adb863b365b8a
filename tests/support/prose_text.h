// Seeded text that reads like a novel: words, sentences, paragraphs and
// dialogue, with the six typographic characters at about the density of real
// prose (one in some 150 bytes), a few digraphs typed literally, and now and
// then another character of three UTF-8 bytes, such as the ellipsis.
#ifndef TYPOTRIP_PROSE_TEXT_H
#define TYPOTRIP_PROSE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Exactly `size` bytes, the same for the same seed; the end may cut a
// character in two.
std::string prose_text(std::uint64_t seed, std::size_t size);

#endif
