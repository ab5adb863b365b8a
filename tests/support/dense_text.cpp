#include "support/dense_text.h"

#include <random>
#include <string_view>

std::string dense_text(std::uint64_t seed, std::size_t size) {
    static constexpr std::string_view pieces[] = {
        "\xE2\x80\x93", "\xE2\x80\x94", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D", // the six
        "-", "=", "`", "'", "<", "\"", ">", "--", "<\">", "---",                                     // digraph bytes
        "\xE2", "\xE2\x80", "\xE2\x80\xA6", "\x80", "\x93",                                          // fragments
        std::string_view("\0", 1), "\xFF", "a", "b", " ", "\n", "\xC3\xBC",                          // the rest
    };
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::string text;
    while (text.size() < size)
        text += pieces[pick(random)];
    text.resize(size);
    return text;
}
