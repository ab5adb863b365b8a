#include "support/restore_oracle.h"

namespace {

struct Pair {
    char first;
    char second;
    std::string_view character;
};

const Pair pairs[] = {
    {'-', '-', "\xE2\x80\x93"},   {'=', '=', "\xE2\x80\x94"}, {'`', '`', "\xE2\x80\x98"},
    {'\'', '\'', "\xE2\x80\x99"}, {'<', '"', "\xE2\x80\x9C"}, {'"', '>', "\xE2\x80\x9D"},
};

const Pair* digraph_at(std::string_view text, std::size_t i) {
    if (i + 1 >= text.size())
        return nullptr;
    for (const Pair& pair : pairs)
        if (text[i] == pair.first && text[i + 1] == pair.second)
            return &pair;
    return nullptr;
}

int entry(std::string_view log, std::size_t i) {
    return i < log.size() ? static_cast<unsigned char>(log[i]) : LOG_MISSING;
}

} // namespace

std::vector<int> effective_log(std::size_t text_size, std::string_view backward, std::string_view choice) {
    std::vector<int> log(text_size);
    std::size_t ones_before = 0;
    for (std::size_t i = 0; i < text_size; ++i) {
        log[i] = entry(backward, i);
        if (log[i] == '1')
            log[i] = entry(choice, ones_before++);
    }
    return log;
}

std::string restore_directly(std::string_view text, std::string_view backward, std::string_view choice) {
    const std::vector<int> log = effective_log(text.size(), backward, choice);
    std::string restored;
    for (std::size_t i = 0; i < text.size();) {
        const Pair* pair = digraph_at(text, i);
        if (pair != nullptr && log[i] == '1') {
            restored += pair->character;
            i += 2;
        } else {
            restored += text[i];
            i += 1;
        }
    }
    return restored;
}
