// Texts for the digraph-log tests, and the backward log they must have,
// worked out directly from its definition: '1' where a byte and the byte
// after it form one of the six digraphs, '0' everywhere else.
#ifndef TYPOTRIP_SUPPORT_BACKWARD_ORACLE_H
#define TYPOTRIP_SUPPORT_BACKWARD_ORACLE_H

#include <cstdint>
#include <string>
#include <string_view>

inline std::string expected_backward_log(std::string_view text) {
    static constexpr std::string_view digraphs[] = {"--", "==", "``", "''", "<\"", "\">"};
    std::string log(text.size(), '0');
    for (std::size_t p = 0; p + 1 < text.size(); ++p)
        for (std::string_view digraph : digraphs)
            if (text.substr(p, 2) == digraph)
                log[p] = '1';
    return log;
}

// A deterministic text of about `size` bytes built from pieces that matter:
// digraphs alone and in overlapping runs, their single characters, UTF-8 of
// the typographic characters, NUL, line ends, bytes of 0x80 and above.
inline std::string mixed_text(std::size_t size) {
    static constexpr std::string_view pieces[] = {
        "--", "-", "==", "=", "``", "`", "''", "'", "<\"", "\">", "<\">", "<\"\">", "\"", "<", ">",
        "----", "'''", "word", " ", "\n", "\r\n", std::string_view("\0", 1), "\xE2\x80\x93", "\xE2\x80\x9C",
        "\xFF", "\x80-", "-=", "\"<", "><\"",
    };
    std::string text;
    std::uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += pieces[(state >> 16) % std::size(pieces)];
    }
    return text;
}

#endif
