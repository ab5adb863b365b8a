// The stream runtime: the context that joins a filter's driver and its body,
// the four byte channels, the window a driver gives a channel, and the
// body-side channel operations, the end of an input and the status a body
// finishes with among them.
//
// A body runs as a coroutine on its own stack region. It pulls bytes from
// input channels and pushes bytes into the output channel; whenever a window
// is used up (input) or full (output) it yields the channel's id, the driver
// services that one channel, and resumes the body where it stopped.
#ifndef TYPOTRIP_STREAM_H
#define TYPOTRIP_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/exit_status.h"
#include "runtime/stream_layout.h"

// One byte stream's current buffer window. The buffers belong to the driver;
// the invariant base <= cur <= limit holds whenever the other side runs.
struct Channel {
    std::uint8_t* cur;          // input: next byte to read; output: next free byte
    std::uint8_t* base;         // start of the current window
    std::uint8_t* limit;        // one past the end of the current window
    std::uint32_t eof;          // 1 once a refill of this input delivered nothing
    std::uint16_t owner_offset; // distance from the owning StreamContext to this channel
    std::uint16_t id;           // channel id; also the yield code that asks for service
};

struct StreamContext;
using StreamBody = void (*)(StreamContext*);

// The state of one coroutine. Static storage, zero at program start.
struct StreamContext {
    Channel channels[4]; // slots 0 to 3: CHANNEL_IN1, CHANNEL_OUT, CHANNEL_IN2, CHANNEL_IN3
    std::int32_t code;   // last yield code; 0 while the body has not been started
    std::uint32_t stop;  // nonzero: stream_get_byte sees the end on every channel
    void* driver_pc;     // written by stream_resume
    std::uint8_t* driver_sp;
    void* body_pc;              // written by stream_yield
    std::uint8_t* body_sp;      // rewritten by stream_create when it moves the body
    std::uint8_t* stack_top;    // highest address of the body's stack
    std::uint32_t stack_marker; // STREAM_STACK_MARKER once stack_base is this context's region
    std::int32_t status;        // the exit status the body finishes with (stream_set_status)
    std::uint8_t* stack_base;   // top of the region given to this context by its first stream_create
    StreamBody body;            // the filter_body; called once, never returns
};

// Channel ids (slot + 1) and yield codes.
inline constexpr int YIELD_DONE = 0;
inline constexpr int CHANNEL_IN1 = STREAM_CHANNEL_IN1; // the trampoline parks with it too
inline constexpr int CHANNEL_OUT = 2;
inline constexpr int CHANNEL_IN2 = 3;
inline constexpr int CHANNEL_IN3 = 4;
inline constexpr int STREAM_CHANNEL_COUNT = 4;

inline constexpr int STREAM_END = -1;
inline constexpr std::intptr_t STREAM_REGION_SIZE = 0x4000;
inline constexpr std::intptr_t STREAM_NO_REGION = -STREAM_REGION_SIZE;
inline constexpr std::intptr_t STREAM_GAP_SIZE = STREAM_GAP_SIZE_BYTES;
inline constexpr std::intptr_t STREAM_PRECOMMIT_SIZE = STREAM_PRECOMMIT_BYTES;
inline constexpr std::uint32_t STREAM_STACK_MARKER = 0x7074724C;
inline constexpr std::uint32_t STREAM_BUFFER_SIZE = 65536;

// The slot of a channel id, and the channel itself.
inline Channel* stream_channel(StreamContext* context, int id) { return &context->channels[id - 1]; }

// ---- Driver-side window operations -------------------------------------------

// Gives a channel the `count` bytes at `base` as its window, none of them
// used yet: an output's free space, or an input's bytes to read.
inline void stream_set_window(Channel* channel, std::uint8_t* base, std::uint32_t count) {
    channel->cur = channel->base = base;
    channel->limit = base + count;
}

// An input's window as a refill delivers it; a refill that delivers nothing
// is the end of that input.
inline void stream_deliver(Channel* channel, std::uint8_t* base, std::uint32_t count) {
    if (count == 0)
        channel->eof = 1;
    stream_set_window(channel, base, count);
}

// Base (lowest address) of the next free body stack region; the driver passes
// it to stream_create and stores the result back.
extern std::intptr_t next_stack;

extern "C" {
// Driver side: run the body until it yields; returns the yield code.
int stream_resume(StreamContext* context);
// Body side: hand `code` to the driver; returns when the driver resumes the body.
void stream_yield(StreamContext* context, int code);
// The first frame of every body; started by stream_resume, never by a driver.
void stream_trampoline(StreamContext* context);
// Make the main thread's stack usable STREAM_PRECOMMIT_SIZE below the caller.
void stream_precommit_stack(StreamContext* context);
}

// Reset the context, park its body before the first instruction and move the
// body's stack into a region below the caller. Returns the next region base.
std::intptr_t stream_create(StreamContext* context, std::intptr_t region_base);

// What the main thread's stack has to hold below a program's driver: the part
// that the first stream_create makes usable below its caller, and a region's
// worth for the frames in between.
inline constexpr std::intptr_t STREAM_STACK_RESERVE = STREAM_PRECOMMIT_SIZE + STREAM_REGION_SIZE;

// What the C library may map while a program runs, besides the stack: the
// heap that the filters' stdio streams take at their first fopen (132 KiB
// with glibc), with room to spare.
inline constexpr std::intptr_t STREAM_LIBRARY_RESERVE = 0x40000;

// What stream_reserve_stack found.
enum StreamReserve {
    STREAM_RESERVED,      // the stack below the caller is usable, the heap can grow
    STREAM_STACK_LIMIT,   // the stack size limit is too low, and the hard limit keeps it so
    STREAM_ADDRESS_LIMIT, // the address space limit leaves too little room
};

// Called by the main thread of a program before it creates its first context
// and before it opens any file. Raises the soft stack size limit if it does
// not let the stack grow by STREAM_STACK_RESERVE below the caller and the
// hard limit allows; checks that the address space limit leaves room for
// that and for STREAM_LIBRARY_RESERVE more; then makes all of
// STREAM_STACK_RESERVE usable at once. Without it, a limit that is
// too low would end the program with SIGSEGV when its stack grows.
StreamReserve stream_reserve_stack();

// ---- Body-side channel operations --------------------------------------------
// Each is expanded in place; the fast path is one comparison and one load or
// store, and only the slow path (out of line) yields to the driver.

inline StreamContext* stream_owner(Channel* channel) {
    return reinterpret_cast<StreamContext*>(reinterpret_cast<std::uint8_t*>(channel) - channel->owner_offset);
}

// Out-of-line slow paths.
int stream_get_byte_refill(Channel* channel);
void stream_put_byte_flush(Channel* channel);

// The next byte (0 to 255) of an input channel, or STREAM_END.
inline int stream_get_byte(Channel* channel) {
    if (channel->cur < channel->limit) [[likely]]
        return *channel->cur++;
    return stream_get_byte_refill(channel);
}

// Every byte left in an input window at once; count 0 means the end of input.
struct StreamWindow {
    const std::uint8_t* bytes;
    std::uint32_t count;
};

inline StreamWindow stream_take_window(Channel* channel) {
    if (channel->cur >= channel->limit)
        stream_yield(stream_owner(channel), channel->id);
    StreamWindow window{channel->cur, static_cast<std::uint32_t>(channel->limit - channel->cur)};
    channel->cur += window.count;
    return window;
}

// A body that finishes on a fault in its inputs gives the status to exit with
// (STATUS_MISMATCH) before it yields YIELD_DONE; its driver exits with it,
// unless an I/O failure comes first. Every context starts with STATUS_OK.
inline void stream_set_status(StreamContext* context, int status) { context->status = status; }

// True once an input has ended for the body: a refill delivered nothing, or
// the driver stopped the context. An input that has ended is not asked again.
inline bool stream_input_ended(Channel* channel) { return channel->eof != 0 || stream_owner(channel)->stop != 0; }

// What is left of an input's window, refilled first when it is used up, with
// the end rule of stream_get_byte: count 0 is the end of the input, and an
// input that has ended gives it at once, without asking the driver again.
inline StreamWindow stream_next_window(Channel* channel) {
    if (channel->cur >= channel->limit && stream_input_ended(channel))
        return {channel->cur, 0};
    return stream_take_window(channel);
}

// Read the last k bytes taken from the current window again.
inline void stream_give_back(Channel* channel, std::uint32_t k) { channel->cur -= k; }

// Append a byte to the output channel; a window is flushed as soon as it is full.
inline void stream_put_byte(Channel* channel, int b) {
    *channel->cur++ = static_cast<std::uint8_t>(b);
    if (channel->cur >= channel->limit) [[unlikely]]
        stream_put_byte_flush(channel);
}

// The free part of the output window, for a body that writes in bulk. It is
// never empty while the body runs, since a full window is flushed at once.
struct StreamSpace {
    std::uint8_t* bytes;
    std::uint32_t count;
};

inline StreamSpace stream_output_space(Channel* channel) {
    return {channel->cur, static_cast<std::uint32_t>(channel->limit - channel->cur)};
}

// Counts the first k bytes of the free part as written (k <= its count);
// flushes the window if that filled it.
inline void stream_commit_output(Channel* channel, std::uint32_t k) {
    channel->cur += k;
    if (channel->cur >= channel->limit)
        stream_put_byte_flush(channel);
}

// Appends n bytes to the output channel, flushing every window it fills.
void stream_put_bytes(Channel* channel, const std::uint8_t* bytes, std::size_t n);

// stream_put_bytes with its usual case inline: a run that fits in the free
// part and leaves some of it free is copied straight in, and nothing is flushed.
inline void stream_put_run(Channel* channel, const std::uint8_t* bytes, std::size_t n) {
    const StreamSpace space = stream_output_space(channel);
    if (n < space.count) {
        std::memcpy(space.bytes, bytes, n);
        channel->cur += n;
        return;
    }
    stream_put_bytes(channel, bytes, n);
}

// Appends n copies of one byte, flushing every window it fills.
void stream_put_repeated(Channel* channel, std::uint8_t byte, std::uint64_t n);

// ---- Layout checks: the assembly relies on these offsets ---------------------
static_assert(sizeof(void*) == STREAM_POINTER_SIZE);
static_assert(sizeof(Channel) == STREAM_CHANNEL_SIZE);
static_assert(offsetof(Channel, cur) == 0 && offsetof(Channel, base) == sizeof(void*) &&
              offsetof(Channel, limit) == 2 * sizeof(void*) && offsetof(Channel, eof) == 3 * sizeof(void*) &&
              offsetof(Channel, owner_offset) == 3 * sizeof(void*) + 4 &&
              offsetof(Channel, id) == 3 * sizeof(void*) + 6);
static_assert(offsetof(StreamContext, channels) == 0);
static_assert(offsetof(StreamContext, channels[1]) == STREAM_CHANNEL_SIZE &&
                  offsetof(StreamContext, channels[2]) == 2 * STREAM_CHANNEL_SIZE &&
                  offsetof(StreamContext, channels[3]) == 3 * STREAM_CHANNEL_SIZE,
              "owner_offset is the slot times the size of a Channel");
static_assert(offsetof(StreamContext, code) == STREAM_CTX_CODE);
static_assert(offsetof(StreamContext, stop) == STREAM_CTX_STOP);
static_assert(offsetof(StreamContext, driver_pc) == STREAM_CTX_DRIVER_PC);
static_assert(offsetof(StreamContext, driver_sp) == STREAM_CTX_DRIVER_SP);
static_assert(offsetof(StreamContext, body_pc) == STREAM_CTX_BODY_PC);
static_assert(offsetof(StreamContext, body_sp) == STREAM_CTX_BODY_SP);
static_assert(offsetof(StreamContext, stack_top) == STREAM_CTX_STACK_TOP);
static_assert(offsetof(StreamContext, stack_marker) == STREAM_CTX_STACK_MARKER);
static_assert(offsetof(StreamContext, status) == STREAM_CTX_STACK_MARKER + 4,
              "the status fills the gap before stack_base, which the switch does not use");
static_assert(offsetof(StreamContext, stack_base) == STREAM_CTX_STACK_BASE);
static_assert(offsetof(StreamContext, body) == STREAM_CTX_BODY);
static_assert(sizeof(StreamContext) == STREAM_CTX_SIZE);
static_assert(STREAM_TRAMPOLINE_CONTEXT_SLOT + sizeof(void*) <= STREAM_TRAMPOLINE_FRAME,
              "the context pointer lies in the trampoline's frame");
static_assert(STREAM_TRAMPOLINE_FRAME % 8 == 0 && STREAM_SWITCH_FRAME % sizeof(void*) == 0,
              "a moved block keeps the stack pointer aligned to a stack word, and 8 bytes at the trampoline");
static_assert(STREAM_REGION_SIZE % STREAM_STACK_ALIGNMENT == 0 && STREAM_TRAMPOLINE_FRAME % STREAM_STACK_ALIGNMENT == 0,
              "in a region, the trampoline calls the body with the stack pointer aligned as the ABI wants it");
static_assert(STREAM_REGION_SIZE % STREAM_PAGE_SIZE == 0 && STREAM_GAP_SIZE % STREAM_PAGE_SIZE == 0 &&
              STREAM_PRECOMMIT_SIZE % STREAM_PAGE_SIZE == 0);

#endif
