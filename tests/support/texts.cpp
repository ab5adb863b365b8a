#include "support/texts.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Lines are wrapped before this column, as in a plain-text book.
constexpr std::size_t LINE_WIDTH = 72;

// The six characters in the order of the pair table: UTF-8 and digraph.
constexpr std::string_view CHARACTER_UTF8[6] = {"\xE2\x80\x93", "\xE2\x80\x94", "\xE2\x80\x98",
                                                "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D"};
constexpr std::string_view CHARACTER_DIGRAPH[6] = {"--", "==", "``", "''", "<\"", "\">"};
enum Character { EN_DASH, EM_DASH, LEFT_SINGLE, RIGHT_SINGLE, LEFT_DOUBLE, RIGHT_DOUBLE };

// Common words first: picking the lower index more often gives a rough Zipf shape.
constexpr std::string_view WORDS[] = {
    "the",       "and",        "of",       "to",       "a",         "in",       "was",     "he",      "that",
    "it",        "her",        "his",      "she",      "had",       "with",     "for",     "you",     "as",
    "not",       "at",         "on",       "but",      "be",        "is",       "they",    "said",    "him",
    "all",       "so",         "by",       "from",     "have",      "were",     "this",    "which",   "would",
    "one",       "there",      "what",     "me",       "been",      "could",    "when",    "no",      "them",
    "my",        "an",         "out",      "if",       "into",      "up",       "then",    "more",    "some",
    "very",      "will",       "now",      "about",    "did",       "little",   "know",    "time",    "see",
    "man",       "only",       "down",     "over",     "like",      "well",     "should",  "before",  "again",
    "must",      "come",       "good",     "never",    "after",     "great",    "long",    "much",    "house",
    "hand",      "night",      "train",    "station",  "platform",  "window",   "letter",  "morning", "river",
    "garden",    "mother",     "father",   "answered", "looked",    "thought",  "himself", "herself", "nothing",
    "something", "everything", "remember", "quietly",  "suddenly",  "perhaps",  "through", "between", "without",
    "against",   "country",    "minutes",  "notebook", "timetable", "terminal", "Ana",     "Bjorn",   "Zurich",
    "Elena",     "Marguerite", "Tobias",
};

// Contractions written with the right single quotation mark: stem, ending.
constexpr std::string_view CONTRACTIONS[][2] = {
    {"don", "t"},  {"it", "s"},  {"I", "m"},   {"can", "t"},  {"you", "re"},
    {"wasn", "t"}, {"she", "d"}, {"we", "ll"}, {"didn", "t"}, {"that", "s"},
};

// Literal digraphs as a typewriter user types them.
constexpr std::string_view LITERALS[] = {
    "--", "x == y", "``so''", "<\"yes\">", "----", "a -- b", "'' ", "--help",
};

// Characters besides the six, after a word of the prose with others.
constexpr std::string_view OTHER_CHARACTERS[] = {"\xE2\x80\xA6", "\xC3\xA9"};
constexpr std::uint32_t OTHER_CHARACTER_PER_MILLE = 4;

// splitmix64: the same sequence on every machine and standard library.
std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

template <std::size_t N>
std::string_view pick(const std::string_view (&pieces)[N], std::uint64_t& state) {
    return pieces[splitmix64(state) % N];
}

} // namespace

std::uint64_t TextGenerator::next() { return splitmix64(state_); }

void TextGenerator::plain(GeneratedTexts& out, const char* bytes, std::size_t n) {
    out.text.append(bytes, n);
    out.ascii.append(bytes, n);
    out.origin.append(n, '0');
    for (std::size_t i = 0; i < n; ++i)
        column_ = bytes[i] == '\n' ? 0 : column_ + 1;
}

void TextGenerator::plain(GeneratedTexts& out, const char* bytes) { plain(out, bytes, std::strlen(bytes)); }

void TextGenerator::typographic(GeneratedTexts& out, int character) {
    out.text.append(CHARACTER_UTF8[character]);
    out.ascii.append(CHARACTER_DIGRAPH[character]);
    out.origin.append("10");
    ++column_;
}

void TextGenerator::space(GeneratedTexts& out) { plain(out, column_ >= LINE_WIDTH - 12 ? "\n" : " "); }

void TextGenerator::dense_unit(GeneratedTexts& out) {
    const char letter = static_cast<char>('a' + below(26));
    plain(out, &letter, 1);
    const std::uint32_t pick = below(7);
    if (pick < 6) {
        typographic(out, static_cast<int>(pick));
    } else {
        const std::string_view literal = CHARACTER_DIGRAPH[below(6)];
        plain(out, literal.data(), literal.size());
    }
}

void TextGenerator::word(GeneratedTexts& out, bool capital) {
    // Half of the words come from the first twenty, the rest from the whole list.
    const std::uint32_t count = static_cast<std::uint32_t>(std::size(WORDS));
    const std::string_view w = WORDS[chance(500) ? below(20) : below(count)];
    std::string buffer(w);
    if (capital && buffer[0] >= 'a' && buffer[0] <= 'z')
        buffer[0] = static_cast<char>(buffer[0] - 'a' + 'A');
    plain(out, buffer.data(), buffer.size());
    if (kind_ == TextKind::prose_and_others && chance(OTHER_CHARACTER_PER_MILLE)) {
        const auto others = static_cast<std::uint32_t>(std::size(OTHER_CHARACTERS));
        const std::string_view other = OTHER_CHARACTERS[below(others)];
        plain(out, other.data(), other.size());
    }
}

void TextGenerator::sentence(GeneratedTexts& out) {
    const bool spoken = chance(80);
    const bool single = spoken && chance(150);
    if (spoken)
        typographic(out, single ? LEFT_SINGLE : LEFT_DOUBLE);
    const std::uint32_t words = 4 + below(16);
    for (std::uint32_t i = 0; i < words; ++i) {
        if (i != 0) {
            if (chance(8)) {
                plain(out, " ");
                typographic(out, EM_DASH);
            } else if (chance(80)) {
                plain(out, ",");
            }
            space(out);
        }
        if (i != 0 && chance(12)) {
            const auto& c = CONTRACTIONS[below(static_cast<std::uint32_t>(std::size(CONTRACTIONS)))];
            plain(out, c[0].data(), c[0].size());
            typographic(out, RIGHT_SINGLE);
            plain(out, c[1].data(), c[1].size());
        } else if (i != 0 && chance(3)) {
            char range[16];
            const std::uint32_t from = 1 + below(300);
            const int n = std::snprintf(range, sizeof range, "%u", from);
            plain(out, range, static_cast<std::size_t>(n));
            typographic(out, EN_DASH);
            const int m = std::snprintf(range, sizeof range, "%u", from + 1 + below(40));
            plain(out, range, static_cast<std::size_t>(m));
        } else if (i != 0 && chance(4)) {
            const std::string_view literal = LITERALS[below(static_cast<std::uint32_t>(std::size(LITERALS)))];
            plain(out, literal.data(), literal.size());
        } else {
            word(out, i == 0);
        }
    }
    plain(out, chance(100) ? "?" : chance(60) ? "!" : ".");
    if (spoken)
        typographic(out, single ? RIGHT_SINGLE : RIGHT_DOUBLE);
}

bool TextGenerator::append_paragraph(GeneratedTexts& out, std::size_t text_limit) {
    // A paragraph is built apart and kept only if it fits; the text is then
    // filled up to the limit with line ends.
    GeneratedTexts paragraph;
    if (kind_ == TextKind::dense) {
        for (std::uint32_t units = 20 + below(40); units > 0; --units)
            dense_unit(paragraph);
    } else {
        const std::uint32_t sentences = 2 + below(7);
        for (std::uint32_t i = 0; i < sentences; ++i) {
            if (i != 0)
                space(paragraph);
            sentence(paragraph);
        }
    }
    plain(paragraph, "\n\n");
    if (out.text.size() + paragraph.text.size() > text_limit) {
        const std::size_t fill = text_limit - out.text.size();
        out.text.append(fill, '\n');
        out.ascii.append(fill, '\n');
        out.origin.append(fill, '0');
        return false;
    }
    out.text += paragraph.text;
    out.ascii += paragraph.ascii;
    out.origin += paragraph.origin;
    return out.text.size() < text_limit;
}

GeneratedTexts generated_texts(std::uint64_t seed, std::size_t size, TextKind kind) {
    TextGenerator generator(seed, kind);
    GeneratedTexts texts;
    while (generator.append_paragraph(texts, size)) {
    }
    return texts;
}

std::string prose_text(std::uint64_t seed, std::size_t size) {
    return generated_texts(seed, size, TextKind::prose_and_others).text;
}

std::string dense_text(std::uint64_t seed, std::size_t size) {
    static constexpr std::string_view pieces[] = {
        "\xE2\x80\x93",
        "\xE2\x80\x94",
        "\xE2\x80\x98",
        "\xE2\x80\x99",
        "\xE2\x80\x9C",
        "\xE2\x80\x9D", // the six
        "\xE2",
        "\xE2\x80",
        "\x80",
        "\x93",
        "\xE2\x80\xA6",
        "\xE2\xE2\x80", // fragments
        "-",
        "=",
        "`",
        "'",
        "<",
        "\"",
        ">",
        "--",
        "==",
        "``",
        "''",
        "<\"",
        "\">",
        "<\">",
        "---", // digraph bytes
        std::string_view("\0", 1),
        "\xFF",
        "\xC3\xA9",
        "\xC3\xBC",
        "a",
        "b",
        "Z",
        " ",
        "\n", // others
    };
    std::uint64_t state = seed;
    std::string text;
    text.reserve(size + 3);
    while (text.size() < size)
        text += pick(pieces, state);
    text.resize(size); // may cut a character in two at the end, which is wanted too
    return text;
}

std::string mixed_text(std::size_t size) {
    static constexpr std::string_view pieces[] = {
        "--",
        "-",
        "==",
        "=",
        "``",
        "`",
        "''",
        "'",
        "<\"",
        "\">",
        "<\">",
        "<\"\">",
        "\"",
        "<",
        ">",
        "----",
        "'''",
        "word",
        " ",
        "\n",
        "\r\n",
        std::string_view("\0", 1),
        "\xE2\x80\x93",
        "\xE2\x80\x9C",
        "\xFF",
        "\x80-",
        "-=",
        "\"<",
        "><\"",
    };
    std::uint64_t state = 12345;
    std::string text;
    while (text.size() < size)
        text += pick(pieces, state);
    return text;
}
