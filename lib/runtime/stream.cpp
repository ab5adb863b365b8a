// Creating a context, and the slow paths of the channel operations.
#include "runtime/stream.h"

#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstring>

#include "runtime/stream_sanitizer.h"
#if STREAM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

std::intptr_t next_stack = STREAM_NO_REGION;

int stream_get_byte_refill(Channel* channel) {
    for (;;) {
        if (channel->cur < channel->limit)
            return *channel->cur++;
        if (stream_input_ended(channel))
            return STREAM_END;
        stream_yield(stream_owner(channel), channel->id);
    }
}

void stream_put_byte_flush(Channel* channel) { stream_yield(stream_owner(channel), channel->id); }

void stream_put_bytes(Channel* channel, const std::uint8_t* bytes, std::size_t n) {
    while (n != 0) {
        const StreamSpace space = stream_output_space(channel);
        const std::uint32_t k = n < space.count ? static_cast<std::uint32_t>(n) : space.count;
        std::memcpy(space.bytes, bytes, k);
        bytes += k;
        n -= k;
        stream_commit_output(channel, k);
    }
}

void stream_put_repeated(Channel* channel, std::uint8_t byte, std::uint64_t n) {
    while (n != 0) {
        const StreamSpace space = stream_output_space(channel);
        const std::uint32_t k = n < space.count ? static_cast<std::uint32_t>(n) : space.count;
        std::memset(space.bytes, byte, k);
        n -= k;
        stream_commit_output(channel, k);
    }
}

// The body is started on the current stack (the trampoline reserves a gap of
// STREAM_GAP_SIZE below the caller and parks there), and the few live bytes of
// the parked body are then moved into the context's region. They can be moved
// because nothing in them is used as a stack address again: saved register
// values that nothing reads, a return address into the trampoline, and the
// context pointer.
std::intptr_t stream_create(StreamContext* context, std::intptr_t region_base) {
    std::intptr_t top = region_base + STREAM_REGION_SIZE;

    context->code = 0;
    context->stop = 0;
    context->status = STATUS_OK;
    for (int slot = 0; slot < STREAM_CHANNEL_COUNT; ++slot) {
        Channel& channel = context->channels[slot];
        channel.cur = channel.base = channel.limit = nullptr;
        channel.eof = 0;
        channel.owner_offset = static_cast<std::uint16_t>(static_cast<std::size_t>(slot) * sizeof(Channel));
        channel.id = static_cast<std::uint16_t>(slot + 1);
    }

    if (top == 0)
        stream_precommit_stack(context);
    stream_resume(context); // parks the body; the code it returns (CHANNEL_IN1) means nothing here

    const auto stack_top = reinterpret_cast<std::intptr_t>(context->stack_top);
    if (top == 0)
        top = stack_top - STREAM_REGION_SIZE;

    const auto size = static_cast<std::size_t>(stack_top - reinterpret_cast<std::intptr_t>(context->body_sp));

    std::intptr_t new_top;
    std::intptr_t next;
    if (context->stack_marker == STREAM_STACK_MARKER) {
        new_top = reinterpret_cast<std::intptr_t>(context->stack_base);
        next = top - STREAM_REGION_SIZE;
    } else {
        context->stack_base = reinterpret_cast<std::uint8_t*>(top);
        context->stack_marker = STREAM_STACK_MARKER;
        new_top = top;
        next = top - 2 * STREAM_REGION_SIZE;
    }

    auto* moved = reinterpret_cast<std::uint8_t*>(new_top) - size;
#if STREAM_ADDRESS_SANITIZER
    // Both places lie below every live frame, where the frames of bodies
    // that finished without returning have left their redzone and scope
    // marks for the sanitizer; the bytes moved are the runtime's own.
    ASAN_UNPOISON_MEMORY_REGION(context->body_sp, size);
    ASAN_UNPOISON_MEMORY_REGION(moved, size);
    // The body's frames will lie below the moved bytes, in its region. A
    // frame marks only its redzones when it begins, and expects the rest
    // clean: the marks that finished bodies left there must go as well.
    ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<std::uint8_t*>(new_top - STREAM_REGION_SIZE),
                                static_cast<std::size_t>(STREAM_REGION_SIZE) - size);
#endif
    std::memmove(moved, context->body_sp, size);
    context->body_sp = moved;
    context->stack_top = reinterpret_cast<std::uint8_t*>(new_top);
    return next;
}

// The kernel counts the stack against its limit from the stack's highest
// address down to the lowest one used. The last thing it puts at the top is
// the program's file name, followed by a pointer's size of zeros, so that
// name tells how much of the stack is used already.
namespace {

// The whole of STREAM_STACK_RESERVE made usable below the caller: a region's
// worth for the frames that a program puts between this call and its
// stream_create, then what stream_create itself makes usable below them. A
// program that maps memory in between (typo-reapply's tables) would
// otherwise leave the stack no room to grow into there.
[[gnu::noinline]] void precommit_below_the_frames() {
    std::uint8_t frames[STREAM_REGION_SIZE];
    // The array's address escapes before and after the call, so the whole of
    // it lies in this frame, and the call is not a jump that gives it back.
    __asm__ __volatile__("" : : "r"(frames) : "memory");
    stream_precommit_stack(nullptr);
    __asm__ __volatile__("" : : "r"(frames) : "memory");
}

} // namespace

StreamReserve stream_reserve_stack() {
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    std::uintptr_t used = 0;
    if (const std::uintptr_t name = getauxval(AT_EXECFN); name > frame)
        used = name + std::strlen(reinterpret_cast<const char*>(name)) + 1 + sizeof(void*) - frame;
    // One page more for the frames of this call and of the one that makes
    // the reserve usable.
    const auto need = static_cast<rlim_t>((used + STREAM_STACK_RESERVE + 2 * STREAM_PAGE_SIZE - 1) / STREAM_PAGE_SIZE *
                                          STREAM_PAGE_SIZE);

    rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need) {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < need)
            return STREAM_STACK_LIMIT;
        limit.rlim_cur = need;
        if (setrlimit(RLIMIT_STACK, &limit) != 0)
            return STREAM_STACK_LIMIT;
    }

    // The address space limit counts every mapping; the stack grows into it
    // page by page, and a page it cannot get is SIGSEGV. A mapping of what
    // the stack and the heap may still take shows that there is room, and
    // once it is gone the stack takes its part at once: nothing else maps
    // memory in between.
    const auto room = static_cast<std::size_t>(STREAM_STACK_RESERVE + STREAM_LIBRARY_RESERVE);
    void* probe = mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED)
        return STREAM_ADDRESS_LIMIT;
    munmap(probe, room);
    precommit_below_the_frames();
    return STREAM_RESERVED;
}
