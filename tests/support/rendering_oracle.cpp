#include "support/rendering_oracle.h"

#include <algorithm>
#include <cstdio>

namespace {

// The six characters and their digraphs, written out here on their own so
// that a slip in the filters' table does not hide itself.
struct Replacement {
    std::string_view character;
    std::string_view digraph;
};

constexpr Replacement replacements[] = {
    {"\xE2\x80\x93", "--"}, {"\xE2\x80\x94", "=="},  {"\xE2\x80\x98", "``"},
    {"\xE2\x80\x99", "''"}, {"\xE2\x80\x9C", "<\""}, {"\xE2\x80\x9D", "\">"},
};

} // namespace

Rendering render_directly(std::string_view text) {
    Rendering rendering;
    std::size_t at = 0;
    while (at < text.size()) {
        const Replacement* found = nullptr;
        for (const Replacement& r : replacements)
            if (text[at] == r.character[0] && text.substr(at, r.character.size()) == r.character)
                found = &r;
        if (found != nullptr) {
            rendering.ascii += found->digraph;
            rendering.origin_log += "10";
            at += found->character.size();
        } else {
            rendering.ascii += text[at];
            rendering.origin_log += '0';
            ++at;
        }
    }
    return rendering;
}

const std::vector<RenderingCase>& rendering_cases() {
    static const std::vector<RenderingCase> cases = {
        {"empty", "", "", ""},
        {"a letter", bytes_of({0x61}), bytes_of({0x61}), "0"},
        {"a digraph already in ASCII", bytes_of({0x2D, 0x2D}), bytes_of({0x2D, 0x2D}), "00"},
        {"letter, en dash, letter", bytes_of({0x61, 0xE2, 0x80, 0x93, 0x62}), bytes_of({0x61, 0x2D, 0x2D, 0x62}),
         "0100"},
        {"em dash", bytes_of({0xE2, 0x80, 0x94}), bytes_of({0x3D, 0x3D}), "10"},
        {"single quotation marks around a letter", bytes_of({0xE2, 0x80, 0x98, 0x78, 0xE2, 0x80, 0x99}),
         bytes_of({0x60, 0x60, 0x78, 0x27, 0x27}), "10010"},
        {"double quotation marks around two letters", bytes_of({0xE2, 0x80, 0x9C, 0x48, 0x69, 0xE2, 0x80, 0x9D}),
         bytes_of({0x3C, 0x22, 0x48, 0x69, 0x22, 0x3E}), "100010"},
        {"two en dashes", bytes_of({0xE2, 0x80, 0x93, 0xE2, 0x80, 0x93}), bytes_of({0x2D, 0x2D, 0x2D, 0x2D}), "1010"},
        {"hyphen-minus, en dash", bytes_of({0x2D, 0xE2, 0x80, 0x93}), bytes_of({0x2D, 0x2D, 0x2D}), "010"},
        {"en dash, hyphen-minus", bytes_of({0xE2, 0x80, 0x93, 0x2D}), bytes_of({0x2D, 0x2D, 0x2D}), "100"},
        {"apostrophe, right single quotation mark", bytes_of({0x27, 0xE2, 0x80, 0x99}), bytes_of({0x27, 0x27, 0x27}),
         "010"},
        {"right single quotation mark, apostrophe", bytes_of({0xE2, 0x80, 0x99, 0x27}), bytes_of({0x27, 0x27, 0x27}),
         "100"},
        {"left and right double quotation marks", bytes_of({0xE2, 0x80, 0x9C, 0xE2, 0x80, 0x9D}),
         bytes_of({0x3C, 0x22, 0x22, 0x3E}), "1010"},
        {"less-than sign, right double quotation mark", bytes_of({0x3C, 0xE2, 0x80, 0x9D}),
         bytes_of({0x3C, 0x22, 0x3E}), "010"},
        {"left double quotation mark, greater-than sign", bytes_of({0xE2, 0x80, 0x9C, 0x3E}),
         bytes_of({0x3C, 0x22, 0x3E}), "100"},
        {"quotation mark, right double quotation mark", bytes_of({0x22, 0xE2, 0x80, 0x9D}),
         bytes_of({0x22, 0x22, 0x3E}), "010"},
        {"horizontal ellipsis, not in the table", bytes_of({0xE2, 0x80, 0xA6}), bytes_of({0xE2, 0x80, 0xA6}), "000"},
        {"a truncated sequence at the end", bytes_of({0xE2, 0x80}), bytes_of({0xE2, 0x80}), "00"},
        {"a truncated sequence, then an en dash", bytes_of({0xE2, 0x80, 0xE2, 0x80, 0x93}),
         bytes_of({0xE2, 0x80, 0x2D, 0x2D}), "0010"},
        {"a stray E2, then an en dash", bytes_of({0xE2, 0xE2, 0x80, 0x93}), bytes_of({0xE2, 0x2D, 0x2D}), "010"},
        // Beyond the examples: bytes around a character that must pass unchanged.
        {"a lone E2 at the end", bytes_of({0x61, 0xE2}), bytes_of({0x61, 0xE2}), "00"},
        {"E2 80 then a byte that ends nothing", bytes_of({0xE2, 0x80, 0x80, 0x93}), bytes_of({0xE2, 0x80, 0x80, 0x93}),
         "0000"},
        {"NUL and 0xFF around an em dash", bytes_of({0x00, 0xE2, 0x80, 0x94, 0xFF}), bytes_of({0x00, 0x3D, 0x3D, 0xFF}),
         "0100"},
    };
    return cases;
}

const std::vector<std::size_t>& generated_sizes() {
    static const std::vector<std::size_t> sizes = {
        0,   1,   2,   3,   4,   5,    7,    64,    126,   127,   128,         129,           130,
        131, 200, 255, 256, 257, 1000, 4099, 65535, 65536, 65537, 65536 + 128, 2 * 65536 + 3,
    };
    return sizes;
}

const std::vector<WindowPlan>& splitting_plans() {
    static const std::vector<WindowPlan> plans = {
        WindowPlan{},
        WindowPlan{{1}, 1},
        WindowPlan{{2}, 3},
        WindowPlan{{3}, 2},
        WindowPlan{{1, 2, 3, 5, 128, 7}, 127},
        WindowPlan{{4095, 1, 2, STREAM_BUFFER_SIZE}, 1},
        WindowPlan{{STREAM_BUFFER_SIZE - 1, 129, 3}, STREAM_BUFFER_SIZE},
    };
    return plans;
}

std::size_t expected_refills(std::size_t size, const WindowPlan& plan) {
    std::size_t refills = 1; // the one that finds the end
    for (std::size_t next = 0; size != 0; ++refills)
        size -= std::min<std::size_t>(size, plan.input_windows[next++ % plan.input_windows.size()]);
    return refills;
}

std::size_t expected_flushes(std::size_t output_size, const WindowPlan& plan) {
    return output_size / plan.output_window;
}

std::size_t count_codes(const MemoryRun& run, int code) {
    return static_cast<std::size_t>(std::count(run.codes.begin(), run.codes.end(), code));
}

std::string hex_of(std::string_view bytes) {
    std::string hex;
    for (char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(byte));
        hex += digits;
    }
    if (!hex.empty())
        hex.pop_back();
    return hex;
}
