#include "memory_driver.h"

#include <algorithm>
#include <cstring>

#include "filter_driver.h"

namespace {

StreamContext memory_context;

struct MemoryInput {
    std::string_view bytes;
    std::size_t position = 0;
    std::size_t next_window = 0;
    std::vector<std::uint8_t> buffer;
};

} // namespace

MemoryRun run_body(StreamBody body, const std::vector<std::string_view>& inputs, const WindowPlan& plan) {
    static constexpr int input_ids[] = {CHANNEL_IN1, CHANNEL_IN2, CHANNEL_IN3};
    auto windows_of = [&plan](std::size_t input) -> const std::vector<std::uint32_t>& {
        return plan.windows_by_input.empty() ? plan.input_windows : plan.windows_by_input.at(input);
    };

    std::vector<MemoryInput> sources(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        sources[i].bytes = inputs[i];
        sources[i].buffer.resize(*std::max_element(windows_of(i).begin(), windows_of(i).end()));
    }
    // Windows sit at the very end of their buffers so that a read past
    // `limit` leaves the allocation (and the sanitizers see it).
    std::vector<std::uint8_t> out_buffer(plan.output_window);

    memory_context = StreamContext{};
    next_stack = STREAM_NO_REGION;
    filter_body_status = 0;

    StreamContext* context = &memory_context;
    next_stack = stream_create(context, next_stack);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    auto set_output_window = [&] {
        out->cur = out->base = out_buffer.data();
        out->limit = out_buffer.data() + out_buffer.size();
    };
    set_output_window();
    // The slot after the last input, if any is left, serves as a second output.
    std::vector<std::uint8_t> second_buffer(plan.second_output_window);
    const int second_id =
        plan.second_output_window != 0 && inputs.size() < std::size(input_ids) ? input_ids[inputs.size()] : -1;
    Channel* second = second_id < 0 ? nullptr : stream_channel(context, second_id);
    auto set_second_window = [&] {
        second->cur = second->base = second_buffer.data();
        second->limit = second_buffer.data() + second_buffer.size();
    };
    if (second != nullptr)
        set_second_window();

    MemoryRun run;
    std::uint64_t delivered = 0;
    for (;;) {
        context->body = body;
        const int code = stream_resume(context);
        run.codes.push_back(code);
        run.delivered_before_code.push_back(delivered);

        const auto input = std::find(std::begin(input_ids), std::end(input_ids), code) - std::begin(input_ids);
        if (static_cast<std::size_t>(input) < sources.size()) {
            MemoryInput& source = sources[input];
            const std::vector<std::uint32_t>& windows = windows_of(static_cast<std::size_t>(input));
            const std::uint32_t size = windows[source.next_window++ % windows.size()];
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(size, source.bytes.size() - source.position));
            std::uint8_t* start = source.buffer.data() + source.buffer.size() - n;
            std::memcpy(start, source.bytes.data() + source.position, n);
            source.position += n;
            delivered += n;
            Channel* channel = stream_channel(context, code);
            if (n == 0)
                channel->eof = 1;
            channel->cur = channel->base = start;
            channel->limit = start + n;
            continue;
        }

        if (code == second_id) {
            const auto k = static_cast<std::size_t>(second->cur - second->base);
            run.second_output.append(reinterpret_cast<const char*>(second->base), k);
            run.second_pieces.push_back(k);
            set_second_window();
            continue;
        }

        const auto k = static_cast<std::size_t>(out->cur - out->base);
        if (k != 0) {
            run.output.append(reinterpret_cast<const char*>(out->base), k);
            run.pieces.push_back(k);
        }
        if (code == CHANNEL_OUT) {
            set_output_window();
            continue;
        }
        break;
    }
    if (second != nullptr && second->cur != second->base) { // what the body left in the window
        const auto k = static_cast<std::size_t>(second->cur - second->base);
        run.second_output.append(reinterpret_cast<const char*>(second->base), k);
        run.second_pieces.push_back(k);
    }
    run.body_status = filter_body_status;
    return run;
}

std::string bytes_of(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}
