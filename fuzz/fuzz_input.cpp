#include "fuzz_input.h"

namespace {

class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t window_size() {
        const std::uint8_t code = at_end() ? WINDOW_CODE_WHOLE : data_[at_++];
        return code < WINDOW_CODE_WHOLE ? std::uint32_t{code} + 1 : STREAM_BUFFER_SIZE;
    }

    // Up to the first single backslash, which is dropped with the byte after it.
    std::string escaped_stream() {
        std::string stream;
        while (!at_end()) {
            const char byte = static_cast<char>(data_[at_++]);
            if (byte != STREAM_ESCAPE) {
                stream.push_back(byte);
                continue;
            }
            if (at_end())
                break;
            if (static_cast<char>(data_[at_++]) != STREAM_ESCAPE)
                break;
            stream.push_back(STREAM_ESCAPE);
        }
        return stream;
    }

    std::string rest() {
        std::string stream(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return stream;
    }

private:
    bool at_end() const { return at_ == size_; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace

FuzzCase decode_fuzz_input(const std::uint8_t* data, std::size_t size, int stream_count) {
    InputReader reader(data, size);
    FuzzCase c;
    c.plan.output_window = reader.window_size();
    c.plan.input_windows.clear();
    for (int i = 0; i < FUZZ_INPUT_WINDOW_CODES; ++i)
        c.plan.input_windows.push_back(reader.window_size());
    for (int i = 0; i + 1 < stream_count; ++i)
        c.streams.push_back(reader.escaped_stream());
    c.streams.push_back(reader.rest());
    return c;
}

std::string encode_fuzz_input(const WindowCodes& codes, const std::vector<std::string_view>& streams) {
    std::string input;
    input.push_back(static_cast<char>(codes.output));
    for (std::uint8_t code : codes.inputs)
        input.push_back(static_cast<char>(code));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const bool last = i + 1 == streams.size();
        for (char byte : streams[i]) {
            input.push_back(byte);
            if (byte == STREAM_ESCAPE && !last)
                input.push_back(STREAM_ESCAPE);
        }
        if (!last) {
            input.push_back(STREAM_ESCAPE);
            input.push_back('|'); // any byte but a backslash ends the stream
        }
    }
    return input;
}
