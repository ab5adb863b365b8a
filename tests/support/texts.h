// A seeded generator of prose-like typographic text for the benchmarks: words,
// sentences, wrapped lines and paragraphs, the six typographic characters at
// about the density of a novel (one in 150 bytes), and now and then one of
// their digraphs typed literally. Besides the text it gives the text's ASCII
// rendering and the origin log of that rendering, so that a benchmark can
// check what the programs make of it. A dense text is the worst case for the
// trip: one letter, then a character or a literal digraph, over and over, so
// that one byte in three of the rendering begins a digraph.
#ifndef TYPOTRIP_SUPPORT_TEXTS_H
#define TYPOTRIP_SUPPORT_TEXTS_H

#include <cstddef>
#include <cstdint>
#include <string>

// The three streams, appended to as the text grows.
struct BenchTexts {
    std::string text;   // typographic UTF-8
    std::string ascii;  // its ASCII rendering
    std::string origin; // origin log of the rendering: '1' where a digraph stands for a character
};

class BenchTextGenerator {
public:
    explicit BenchTextGenerator(std::uint64_t seed, bool dense = false) : state_(seed), dense_(dense) {}

    // Appends about one paragraph to `out`, never letting out.text grow past
    // `text_limit` bytes; returns false once out.text has reached it.
    bool append_paragraph(BenchTexts& out, std::size_t text_limit);

private:
    std::uint64_t next();
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
    bool chance(std::uint32_t per_thousand) { return below(1000) < per_thousand; }

    void sentence(BenchTexts& out);
    void word(BenchTexts& out, bool capital);
    void plain(BenchTexts& out, const char* bytes, std::size_t n);
    void plain(BenchTexts& out, const char* bytes);
    void typographic(BenchTexts& out, int character);
    void space(BenchTexts& out);
    void dense_unit(BenchTexts& out);

    std::uint64_t state_;
    bool dense_;
    std::size_t column_ = 0;
};

// The whole text of `size` bytes (exactly) for `seed`, with its rendering and log.
BenchTexts bench_texts(std::uint64_t seed, std::size_t size, bool dense = false);

#endif
