// A driver that runs a filter body from memory: inputs are strings, the
// windows handed to the body have any sizes from 1 byte up, and every code
// the body yields is recorded. Each run starts from a fresh zeroed context.
#ifndef TYPOTRIP_MEMORY_DRIVER_H
#define TYPOTRIP_MEMORY_DRIVER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/stream.h"

struct WindowPlan {
    // Sizes of successive input windows, used in turn and then again from the
    // start; the same plan applies to every input unless windows_by_input
    // gives each its own.
    std::vector<std::uint32_t> input_windows{STREAM_BUFFER_SIZE};
    std::uint32_t output_window = STREAM_BUFFER_SIZE;
    // Where not empty, entry i replaces input_windows for inputs[i], so that
    // the windows of different inputs need not line up.
    std::vector<std::vector<std::uint32_t>> windows_by_input{};
    // Where not 0, the window of a second output: the channel slot right
    // after the last input, for a body that writes two streams (typo-pack's
    // choice log).
    std::uint32_t second_output_window = 0;
};

struct MemoryRun {
    std::string output;
    std::vector<int> codes;          // every code the body yielded, YIELD_DONE last
    std::vector<std::size_t> pieces; // sizes of the output pieces, in order
    std::string second_output;       // what went out through the second output
    std::vector<std::size_t> second_pieces;
    int body_status = 0; // the status the body finished with (stream_set_status)
    // Input bytes delivered to each input channel before each code (index = code order).
    std::vector<std::uint64_t> delivered_before_code;
};

// inputs[0] feeds CHANNEL_IN1, inputs[1] CHANNEL_IN2, inputs[2] CHANNEL_IN3.
MemoryRun run_body(StreamBody body, const std::vector<std::string_view>& inputs, const WindowPlan& plan = {});

// Bytes from a list of values, for tables written in hexadecimal.
std::string bytes_of(std::initializer_list<int> values);

#endif
