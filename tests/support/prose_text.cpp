#include "support/prose_text.h"

#include <iterator>
#include <random>
#include <string_view>

namespace {

constexpr std::string_view WORDS[] = {
    "the",   "and",    "of",     "to",      "a",     "in",    "was",   "he",     "she",    "it",
    "that",  "had",    "his",    "her",     "with",  "for",   "as",    "at",     "on",     "not",
    "but",   "they",   "said",   "have",    "from",  "one",   "all",   "would",  "there",  "been",
    "night", "window", "letter", "morning", "house", "river", "quiet", "road",   "hands",  "answer",
    "never", "before", "little", "nothing", "again", "door",  "light", "across", "winter", "remembered",
};

constexpr std::string_view EN_DASH = "\xE2\x80\x93";
constexpr std::string_view EM_DASH = "\xE2\x80\x94";
constexpr std::string_view LEFT_SINGLE = "\xE2\x80\x98";
constexpr std::string_view RIGHT_SINGLE = "\xE2\x80\x99";
constexpr std::string_view LEFT_DOUBLE = "\xE2\x80\x9C";
constexpr std::string_view RIGHT_DOUBLE = "\xE2\x80\x9D";
constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";
constexpr std::string_view E_ACUTE = "\xC3\xA9";

// Chances per word, in thousandths. A word with its space is about six
// bytes, so 31 in 1000 gives one typographic character in some 150 bytes.
constexpr unsigned TYPOGRAPHIC_PER_MILLE = 31;
constexpr unsigned LITERAL_DIGRAPH_PER_MILLE = 3;
constexpr unsigned OTHER_CHARACTER_PER_MILLE = 2;
constexpr unsigned SENTENCE_END_PER_MILLE = 80;
constexpr unsigned COMMA_PER_MILLE = 60;
constexpr std::size_t LINE_LENGTH = 72;

} // namespace

std::string prose_text(std::uint64_t seed, std::size_t size) {
    std::mt19937_64 random(seed);
    auto chance = [&](unsigned per_mille) { return random() % 1000 < per_mille; };
    std::string text;
    text.reserve(size + 64);
    std::size_t line_start = 0;
    bool in_quote = false;
    bool sentence_start = true;
    while (text.size() < size) {
        std::string_view word = WORDS[random() % std::size(WORDS)];
        if (chance(TYPOGRAPHIC_PER_MILLE)) {
            switch (random() % 6) {
            case 0: // an apostrophe in a contraction or a possessive
            case 1:
                text += word;
                text += RIGHT_SINGLE;
                text += random() % 2 ? "s" : "t";
                break;
            case 2: // dialogue opens or closes
                text += in_quote ? std::string(word) + std::string(RIGHT_DOUBLE)
                                 : std::string(LEFT_DOUBLE) + std::string(word);
                in_quote = !in_quote;
                break;
            case 3:
                text += word;
                text += EM_DASH;
                break;
            case 4: // a range of pages or years
                text += std::to_string(random() % 1900);
                text += EN_DASH;
                text += std::to_string(random() % 1900);
                break;
            default:
                text += LEFT_SINGLE;
                text += word;
                text += RIGHT_SINGLE;
                break;
            }
        } else if (chance(LITERAL_DIGRAPH_PER_MILLE)) {
            text += word;
            text += random() % 2 ? " -- " : "''";
        } else if (chance(OTHER_CHARACTER_PER_MILLE)) {
            text += word;
            text += random() % 2 ? ELLIPSIS : E_ACUTE;
        } else if (sentence_start) {
            text += static_cast<char>(word[0] - 'a' + 'A');
            text += word.substr(1);
        } else {
            text += word;
        }
        sentence_start = false;
        if (chance(SENTENCE_END_PER_MILLE)) {
            text += random() % 4 ? '.' : '?';
            sentence_start = true;
        } else if (chance(COMMA_PER_MILLE)) {
            text += ',';
        }
        if (text.size() - line_start >= LINE_LENGTH) {
            text += sentence_start && random() % 3 == 0 ? "\n\n" : "\n";
            line_start = text.size();
        } else {
            text += ' ';
        }
    }
    text.resize(size);
    return text;
}
