// What typo-ascii and typo-origins compute, stated directly: one replacement
// from left to right over the text, which gives the ASCII rendering and its
// origin log together. Also the case table both programs are held to, and
// the sizes and window plans of the generated texts they are run on.
#ifndef TYPOTRIP_RENDERING_ORACLE_H
#define TYPOTRIP_RENDERING_ORACLE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory_driver/memory_driver.h"

struct Rendering {
    std::string ascii;      // the text with each of the six characters replaced by its digraph
    std::string origin_log; // one entry per byte of `ascii`: '1' at a replacing digraph's first byte
};

Rendering render_directly(std::string_view text);

struct RenderingCase {
    const char* what;
    std::string text;
    std::string ascii;
    std::string origin_log;
};

// The examples every renderer and logger must give exactly.
const std::vector<RenderingCase>& rendering_cases();

// Sizes of generated texts around the delay window and the 64 KiB buffers.
const std::vector<std::size_t>& generated_sizes();

// Input and output window plans that split texts in many ways, down to 1 byte.
const std::vector<WindowPlan>& splitting_plans();

// Yields that a body reading every window whole must make: one refill
// request per window the plan hands out for `size` bytes, and one more that
// finds the end; one CHANNEL_OUT per full output window.
std::size_t expected_refills(std::size_t size, const WindowPlan& plan);
std::size_t expected_flushes(std::size_t output_size, const WindowPlan& plan);
std::size_t count_codes(const MemoryRun& run, int code);

// Printable form of a few bytes for failure messages.
std::string hex_of(std::string_view bytes);

#endif
