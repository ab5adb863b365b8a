/*
 * Runs a stream body to its end on strings held in memory. run_body resets one static context,
 * resumes the body again and again and answers each code it yields: an input channel gets its next
 * window of bytes, an output channel has its window copied out and set anew, and a code that is
 * neither ends the run. Input windows and the main output window lie in guarded buffers, which a
 * static map keeps for later runs. The output windows must be set before the first resume.
 */
#include "memory_driver/memory_driver.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

StreamContext memory_context;

// Buffer space that ends where a page begins that can be neither read nor
// written: a body that reads or writes past a window placed at the very end
// faults at once, in every build.
class GuardedBuffer {
public:
    // The size is rounded up to whole pages, and one more page is added as the guard. With pages
    // of 4096 bytes, a size of 5000 maps 8192 + 4096 = 12288 bytes, and last(5000) begins at
    // offset 3192.
    explicit GuardedBuffer(std::size_t size)
        : size_(size), page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
          mapped_((size + page_ - 1) / page_ * page_ + page_) {
        void* start = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
            throw std::runtime_error("cannot map a window buffer");
        start_ = static_cast<std::uint8_t*>(start);
        if (mprotect(start_ + mapped_ - page_, page_, PROT_NONE) != 0) {
            // The destructor does not run for a constructor that throws, so the mapping is
            // released here.
            munmap(start_, mapped_);
            throw std::runtime_error("cannot guard a window buffer");
        }
    }
    ~GuardedBuffer() { munmap(start_, mapped_); }
    // A copy would unmap the same pages a second time.
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    std::size_t size() const { return size_; }
    // The last `n` bytes before the guard page.
    std::uint8_t* last(std::size_t n) const { return start_ + mapped_ - page_ - n; }

private:
    std::size_t size_;
    // Must stay declared before mapped_, whose initialiser uses it: members are initialised in
    // order of declaration.
    std::size_t page_;
    std::size_t mapped_;
    std::uint8_t* start_ = nullptr;
};

// One buffer of each size for each input and for the output, kept from run
// to run.
const GuardedBuffer& guarded_buffer(std::size_t use, std::size_t size) {
    static std::map<std::pair<std::size_t, std::size_t>, std::unique_ptr<GuardedBuffer>> buffers;
    // A new key gets an empty pointer first, so if making its buffer throws, the next call tries
    // again.
    std::unique_ptr<GuardedBuffer>& buffer = buffers[{use, size}];
    if (!buffer)
        buffer = std::make_unique<GuardedBuffer>(size);
    return *buffer;
}

struct MemoryInput {
    std::string_view bytes;
    std::size_t position = 0;
    std::size_t next_window = 0;
    const GuardedBuffer* buffer = nullptr;
};

} // namespace

MemoryRun run_body(StreamBody body, const std::vector<std::string_view>& inputs, const WindowPlan& plan) {
    static constexpr int input_ids[] = {CHANNEL_IN1, CHANNEL_IN2, CHANNEL_IN3};
    // The reference return type matters: with a copy from each call, the begin and end given to
    // max_element below would belong to two different vectors. at() throws if windows_by_input is
    // in use but has no entry for an input.
    auto windows_of = [&plan](std::size_t input) -> const std::vector<std::uint32_t>& {
        return plan.windows_by_input.empty() ? plan.input_windows : plan.windows_by_input.at(input);
    };

    std::vector<MemoryInput> sources(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        sources[i].bytes = inputs[i];
        // Sized for the largest window of the plan, so that every smaller one fits before the same
        // guard page. The list must hold at least one size, since the result of max_element is
        // dereferenced.
        sources[i].buffer = &guarded_buffer(i, *std::max_element(windows_of(i).begin(), windows_of(i).end()));
    }
    // Windows sit at the very end of their buffers, against the guard page.
    const GuardedBuffer& out_buffer = guarded_buffer(std::size(input_ids), plan.output_window);

    memory_context = StreamContext{};
    next_stack = STREAM_NO_REGION;

    StreamContext* context = &memory_context;
    next_stack = stream_create(context, next_stack);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    auto set_output_window = [&] { stream_set_window(out, out_buffer.last(plan.output_window), plan.output_window); };
    set_output_window();
    // The slot after the last input, if any is left, serves as a second output.
    std::vector<std::uint8_t> second_buffer(plan.second_output_window);
    // With one input the second output is CHANNEL_IN2; with three inputs no slot is left, and the
    // id is -1.
    const int second_id =
        plan.second_output_window != 0 && inputs.size() < std::size(input_ids) ? input_ids[inputs.size()] : -1;
    Channel* second = second_id < 0 ? nullptr : stream_channel(context, second_id);
    auto set_second_window = [&] { stream_set_window(second, second_buffer.data(), plan.second_output_window); };
    if (second != nullptr)
        set_second_window();

    MemoryRun run;
    std::uint64_t delivered = 0;
    for (;;) {
        context->body = body;
        const int code = stream_resume(context);
        run.codes.push_back(code);
        run.delivered_before_code.push_back(delivered);

        // A code that is no input channel gives index 3. The slot of a second output gives
        // inputs.size(), which also fails the test below and so reaches the comparison with
        // second_id.
        const auto input = std::find(std::begin(input_ids), std::end(input_ids), code) - std::begin(input_ids);
        if (static_cast<std::size_t>(input) < sources.size()) {
            MemoryInput& source = sources[static_cast<std::size_t>(input)];
            const std::vector<std::uint32_t>& windows = windows_of(static_cast<std::size_t>(input));
            // Sizes {3, 1} over 6 bytes give windows of 3, 1 and 2 bytes (3 cut to what is left),
            // then empty ones.
            const std::uint32_t size = windows[source.next_window++ % windows.size()];
            const auto n =
                static_cast<std::uint32_t>(std::min<std::size_t>(size, source.bytes.size() - source.position));
            // Placed by n, not by size, so that a shortened window too ends at the guard page.
            std::uint8_t* start = source.buffer->last(n);
            std::memcpy(start, source.bytes.data() + source.position, n);
            source.position += n;
            delivered += n;
            stream_deliver(stream_channel(context, code), start, n);
            continue;
        }

        if (code == second_id) {
            const auto k = static_cast<std::size_t>(second->cur - second->base);
            run.second_output.append(reinterpret_cast<const char*>(second->base), k);
            run.second_pieces.push_back(k);
            set_second_window();
            continue;
        }

        // Reached for CHANNEL_OUT and for the code that ends the run, so that bytes still in the
        // window at the end are collected too. They must be copied before the window is set again,
        // which hands out the same memory.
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
    run.body_status = context->status;
    return run;
}

// Each value keeps its low eight bits, so 0xE2 becomes one byte even where char is signed; a 0 is
// stored like any other value.
std::string bytes_of(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}
