// The backward log of a text worked out directly from its definition: '1'
// where a byte and the byte after it form one of the six digraphs, '0'
// everywhere else.
#ifndef TYPOTRIP_SUPPORT_BACKWARD_ORACLE_H
#define TYPOTRIP_SUPPORT_BACKWARD_ORACLE_H

#include <string>
#include <string_view>

inline std::string expected_backward_log(std::string_view text) {
    static constexpr std::string_view digraphs[] = {"--", "==", "``", "''", "<\"", "\">"};
    std::string log(text.size(), '0');
    for (std::size_t p = 0; p + 1 < text.size(); ++p)
        for (std::string_view digraph : digraphs)
            if (text[p] == digraph[0] && text[p + 1] == digraph[1])
                log[p] = '1';
    return log;
}

#endif
