// The seeded texts of the tests, the fuzz targets and the benchmarks, the
// same on every machine and standard library for the same seed.
//
// The generator writes prose-like typographic text: words, sentences, wrapped
// lines and paragraphs, the six typographic characters at about the density
// of a novel (one in 150 bytes), and now and then one of their digraphs typed
// literally. Besides the text it gives the text's ASCII rendering and the
// origin log of that rendering, so that a benchmark can check what the
// programs make of it. Its dense text is the worst case for the trip: one
// letter, then a character or a literal digraph, over and over, so that one
// byte in three of the rendering begins a digraph. The benchmarks measure on
// these two kinds, byte for byte as bench/RESULTS.md reports. The third kind,
// for the tests, is the prose with now and then another character besides
// the six: an ellipsis (E2 80 A6, which begins as they do) or an e acute.
#ifndef TYPOTRIP_SUPPORT_TEXTS_H
#define TYPOTRIP_SUPPORT_TEXTS_H

#include <cstddef>
#include <cstdint>
#include <string>

// The three streams, appended to as the text grows.
struct GeneratedTexts {
    std::string text;   // typographic UTF-8
    std::string ascii;  // its ASCII rendering
    std::string origin; // origin log of the rendering: '1' where a digraph stands for a character
};

enum class TextKind { prose, dense, prose_and_others };

class TextGenerator {
public:
    explicit TextGenerator(std::uint64_t seed, TextKind kind = TextKind::prose) : state_(seed), kind_(kind) {}

    // Appends about one paragraph to `out`, never letting out.text grow past
    // `text_limit` bytes; returns false once out.text has reached it.
    bool append_paragraph(GeneratedTexts& out, std::size_t text_limit);

private:
    std::uint64_t next();
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
    bool chance(std::uint32_t per_thousand) { return below(1000) < per_thousand; }

    void sentence(GeneratedTexts& out);
    void word(GeneratedTexts& out, bool capital);
    void plain(GeneratedTexts& out, const char* bytes, std::size_t n);
    void plain(GeneratedTexts& out, const char* bytes);
    void typographic(GeneratedTexts& out, int character);
    void space(GeneratedTexts& out);
    void dense_unit(GeneratedTexts& out);

    std::uint64_t state_;
    TextKind kind_;
    std::size_t column_ = 0;
};

// The whole text of `size` bytes (exactly) for `seed`, with its rendering and log.
GeneratedTexts generated_texts(std::uint64_t seed, std::size_t size, TextKind kind = TextKind::prose);

// The prose with other characters besides the six, `size` bytes exactly.
std::string prose_text(std::uint64_t seed, std::size_t size);

// A text dense in everything the filters react to: the six characters, lone
// E2 and E2 80 fragments, the ASCII digraph bytes and digraphs, NUL, 0xFF,
// other characters and letters, closely mixed. Exactly `size` bytes, the same
// for the same seed; the end may cut a character in two.
std::string dense_text(std::uint64_t seed, std::size_t size);

// A text of at least `size` bytes built from pieces that matter to the
// backward log: digraphs alone and in overlapping runs, their single
// characters, UTF-8 of the typographic characters, NUL, line ends, bytes of
// 0x80 and above.
std::string mixed_text(std::size_t size);

#endif
