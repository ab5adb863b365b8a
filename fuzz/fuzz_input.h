// The layout of every fuzz input, shared by the targets that read it and by
// the program that writes their seeds:
//
//   byte 0       the size of the output window
//   bytes 1-3    the sizes of successive input windows, used in turn and
//                then again from the first (the same for every input)
//   the rest     the byte streams the body reads. Every stream but the last
//                ends at a backslash followed by any byte but a backslash,
//                and a doubled backslash stands for one; the last stream is
//                everything left, as it is.
//
// A window size byte below WINDOW_CODE_WHOLE gives that many bytes plus one;
// from there up, and where the input is too short to hold it, whole buffers
// of STREAM_BUFFER_SIZE.
#ifndef TYPOTRIP_FUZZ_INPUT_H
#define TYPOTRIP_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory_driver/memory_driver.h"

inline constexpr int FUZZ_INPUT_WINDOW_CODES = 3;
inline constexpr std::uint8_t WINDOW_CODE_WHOLE = 0xF0;
inline constexpr char STREAM_ESCAPE = '\\';

struct FuzzCase {
    WindowPlan plan;
    std::vector<std::string> streams; // exactly as many as asked for; missing ones are empty
};

FuzzCase decode_fuzz_input(const std::uint8_t* data, std::size_t size, int stream_count);

// The window size bytes of one plan, in the order of the layout.
struct WindowCodes {
    std::uint8_t output;
    std::uint8_t inputs[FUZZ_INPUT_WINDOW_CODES];
};

std::string encode_fuzz_input(const WindowCodes& codes, const std::vector<std::string_view>& streams);

#endif
