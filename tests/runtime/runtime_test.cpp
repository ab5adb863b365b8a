// The stream runtime: channel operations, the switch and stream_create.
#include <unwind.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "memory_driver/memory_driver.h"
#include "runtime/stream.h"

namespace {

// What the bodies below observed, for the tests to check.
std::vector<int> seen;
std::string text;

void reset_observations() {
    seen.clear();
    text.clear();
}

// Creates `context` as a program creates its one context: the first region,
// placed below the caller's frames.
void create_first_context(StreamContext& context) {
    next_stack = STREAM_NO_REGION;
    next_stack = stream_create(&context, next_stack);
}

// Reads IN1 byte by byte, echoes it to the output and notes every STREAM_END.
void echo_body(StreamContext* context) {
    Channel* in = stream_channel(context, CHANNEL_IN1);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    for (int b; (b = stream_get_byte(in)) != STREAM_END;)
        stream_put_byte(out, b);
    // Once eof is set, STREAM_END comes at once, without another yield.
    seen.push_back(stream_get_byte(in));
    seen.push_back(stream_get_byte(in));
    stream_yield(context, YIELD_DONE);
}

TEST(ChannelOperations, GetByteYieldsForEachRefillAndEndsWithoutYieldOnceEof) {
    reset_observations();
    const MemoryRun run = run_body(echo_body, {"abcde"}, WindowPlan{{2}, 64});
    EXPECT_EQ(run.output, "abcde");
    // First read yields IN1 (windows start empty); short windows of 2, 2, 1
    // do not end the input; only the empty fourth refill does.
    EXPECT_EQ(run.codes, (std::vector<int>{CHANNEL_IN1, CHANNEL_IN1, CHANNEL_IN1, CHANNEL_IN1, YIELD_DONE}));
    EXPECT_EQ(seen, (std::vector<int>{STREAM_END, STREAM_END}));
}

TEST(ChannelOperations, FullOutputWindowYieldsAtOnceAndNeverAtTheEnd) {
    reset_observations();
    const std::string input(2 * STREAM_BUFFER_SIZE, 'x');
    const MemoryRun run = run_body(echo_body, {input});
    EXPECT_EQ(run.output, input);
    // The window is flushed the moment it is full, so the last piece is not
    // written again at the end.
    EXPECT_EQ(run.pieces, (std::vector<std::size_t>{STREAM_BUFFER_SIZE, STREAM_BUFFER_SIZE}));
    EXPECT_EQ(run.codes,
              (std::vector<int>{CHANNEL_IN1, CHANNEL_OUT, CHANNEL_IN1, CHANNEL_OUT, CHANNEL_IN1, YIELD_DONE}));
}

TEST(ChannelOperations, StopEndsEveryInput) {
    reset_observations();
    StreamContext context{};
    create_first_context(context);
    context.stop = 1;
    std::uint8_t out_buffer[8];
    Channel* out = stream_channel(&context, CHANNEL_OUT);
    stream_set_window(out, out_buffer, sizeof out_buffer);
    context.body = echo_body;
    EXPECT_EQ(stream_resume(&context), YIELD_DONE);
    EXPECT_EQ(out->cur, out->base);
    EXPECT_EQ(seen, (std::vector<int>{STREAM_END, STREAM_END}));
}

TEST(ChannelOperations, CreatingAContextAgainClearsStopAndTheStatus) {
    reset_observations();
    StreamContext context{};
    create_first_context(context);
    context.stop = 1;
    stream_set_status(&context, STATUS_MISMATCH);
    next_stack = stream_create(&context, next_stack);
    EXPECT_EQ(context.status, STATUS_OK);
    std::uint8_t out_buffer[8];
    Channel* out = stream_channel(&context, CHANNEL_OUT);
    stream_set_window(out, out_buffer, sizeof out_buffer);
    context.body = echo_body;
    // The body asks for its input instead of finding the end at once.
    ASSERT_EQ(stream_resume(&context), CHANNEL_IN1);
    std::uint8_t input[] = {'a', 'b'};
    Channel* in = stream_channel(&context, CHANNEL_IN1);
    stream_set_window(in, input, sizeof input);
    in->eof = 1;
    EXPECT_EQ(stream_resume(&context), YIELD_DONE);
    EXPECT_EQ(std::string(out->base, out->cur), "ab");
}

// Takes windows and notes their sizes; gives back the last 2 bytes of the
// first window and notes whether taking them again needed a refill.
void window_body(StreamContext* context) {
    Channel* in = stream_channel(context, CHANNEL_IN1);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    bool gave_back = false;
    for (;;) {
        const StreamWindow window = stream_take_window(in);
        seen.push_back(static_cast<int>(window.count));
        if (window.count == 0) {
            // The end leaves cur where it was; a second take yields again.
            seen.push_back(in->cur == in->limit ? 1 : 0);
            break;
        }
        text.append(reinterpret_cast<const char*>(window.bytes), window.count);
        if (!gave_back && window.count >= 2) {
            gave_back = true;
            stream_give_back(in, 2);
        }
    }
    stream_put_byte(out, 'z');
    stream_yield(context, YIELD_DONE);
}

TEST(ChannelOperations, TakeWindowAndGiveBack) {
    reset_observations();
    const MemoryRun run = run_body(window_body, {"abcdefg"}, WindowPlan{{5}, 64});
    // "abcde", then "de" again without a refill, then "fg", then the end.
    EXPECT_EQ(text, "abcdedefg");
    EXPECT_EQ(seen, (std::vector<int>{5, 2, 2, 0, 1}));
    EXPECT_EQ(run.codes, (std::vector<int>{CHANNEL_IN1, CHANNEL_IN1, CHANNEL_IN1, YIELD_DONE}));
    EXPECT_EQ(run.output, "z");
}

TEST(ChannelOperations, TakeWindowOnEmptyInputYieldsOnceAndReturnsZero) {
    reset_observations();
    const MemoryRun run = run_body(window_body, {""});
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_EQ(run.codes, (std::vector<int>{CHANNEL_IN1, YIELD_DONE}));
}

// Copies its input to the output in bulk: whole windows through
// stream_put_bytes, then a few bytes straight into the free space.
void bulk_body(StreamContext* context) {
    Channel* in = stream_channel(context, CHANNEL_IN1);
    Channel* out = stream_channel(context, CHANNEL_OUT);
    for (StreamWindow window; (window = stream_take_window(in)).count != 0;)
        stream_put_bytes(out, window.bytes, window.count);
    for (const char c : std::string("end")) {
        const StreamSpace space = stream_output_space(out);
        seen.push_back(static_cast<int>(space.count));
        space.bytes[0] = static_cast<std::uint8_t>(c);
        stream_commit_output(out, 1);
    }
    stream_yield(context, YIELD_DONE);
}

TEST(ChannelOperations, BulkOutputFillsAndFlushesWholeWindows) {
    reset_observations();
    const std::string input = "0123456789abcdefghij";
    const MemoryRun run = run_body(bulk_body, {input}, WindowPlan{{7}, 8});
    EXPECT_EQ(run.output, input + "end");
    // 23 bytes in windows of 8: flushed the moment each window is full.
    EXPECT_EQ(run.pieces, (std::vector<std::size_t>{8, 8, 7}));
    // The free space is never empty: 4, then 3, then 2 bytes left of the last window.
    EXPECT_EQ(seen, (std::vector<int>{4, 3, 2}));
}

// ---- The switch ---------------------------------------------------------------

typedef int Vector4 __attribute__((vector_size(16)));

// Keeps many values live across yields (so the compiler holds them in the
// preserved registers) and uses an aligned vector local after every yield.
void register_body(StreamContext* context) {
    std::uint64_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
    for (int round = 0; round < 5; ++round) {
        alignas(16) Vector4 lanes = {round, round + 1, round + 2, round + 3};
        seen.push_back(reinterpret_cast<std::uintptr_t>(&lanes) % 16 == 0 ? 1 : 0);
        asm volatile("" : "+m"(lanes));
        lanes = lanes * lanes + lanes;
        stream_yield(context, CHANNEL_IN1);
        a = a * 3 + b;
        b = b * 5 + c;
        c = c * 7 + d;
        d = d * 11 + e;
        e = e * 13 + f;
        f = f * 17 + g;
        g = g * 19 + h;
        h = h * 23 + a;
        seen.push_back(lanes[3]);
    }
    text = std::to_string(a ^ b ^ c ^ d ^ e ^ f ^ g ^ h);
    stream_yield(context, YIELD_DONE);
}

std::string register_reference() {
    std::uint64_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
    for (int round = 0; round < 5; ++round) {
        a = a * 3 + b;
        b = b * 5 + c;
        c = c * 7 + d;
        d = d * 11 + e;
        e = e * 13 + f;
        f = f * 17 + g;
        g = g * 19 + h;
        h = h * 23 + a;
    }
    return std::to_string(a ^ b ^ c ^ d ^ e ^ f ^ g ^ h);
}

TEST(Switch, PreservesRegistersOnBothSidesAndKeepsTheStackAligned) {
    reset_observations();
    StreamContext context{};
    create_first_context(context);
    // Values live across every resume on the driver side as well.
    std::uint64_t p = 11, q = 13, r = 17, s = 19, t = 23, u = 29;
    int yields = 0;
    for (;;) {
        context.body = register_body;
        const int code = stream_resume(&context);
        p = p * q + 1;
        q = q * r + 1;
        r = r * s + 1;
        s = s * t + 1;
        t = t * u + 1;
        u = u * p + 1;
        if (code == YIELD_DONE)
            break;
        ++yields;
    }
    EXPECT_EQ(yields, 5);
    std::uint64_t p2 = 11, q2 = 13, r2 = 17, s2 = 19, t2 = 23, u2 = 29;
    for (int i = 0; i < 6; ++i) {
        p2 = p2 * q2 + 1;
        q2 = q2 * r2 + 1;
        r2 = r2 * s2 + 1;
        s2 = s2 * t2 + 1;
        t2 = t2 * u2 + 1;
        u2 = u2 * p2 + 1;
    }
    EXPECT_EQ(p ^ q ^ r ^ s ^ t ^ u, p2 ^ q2 ^ r2 ^ s2 ^ t2 ^ u2);
    EXPECT_EQ(text, register_reference());
    for (int round = 0; round < 5; ++round) {
        const auto at = static_cast<std::size_t>(2 * round);
        EXPECT_EQ(seen[at], 1) << "misaligned stack in round " << round;
        EXPECT_EQ(seen[at + 1], (round + 3) * (round + 3) + round + 3);
    }
}

// Values of one kind that stay live across every yield, on both sides of a
// switch. There are more of them than any ABI here preserves registers of
// that kind (18, f14 to f31 on POWER), so the compiler keeps them in every
// such register and the rest on the stack: d8 to d15 on AArch64, fs0 to fs11
// on RISC-V, f14 to f31 and v20 to v31 on POWER, f8 to f15 on s390x. Each
// round mixes every value into the next one, so a register that a switch
// loses changes the result. The two sides mix with different factors, so
// that not even a register holding the factor is the same on both. The
// doubles stay exact integers.
constexpr std::size_t LIVE_VALUES = 18;
constexpr int LIVE_ROUNDS = 5;

typedef std::uint32_t UnsignedLanes __attribute__((vector_size(16)));

template <typename T>
using LiveValues = std::array<T, LIVE_VALUES>;

template <int Factor, typename T, std::size_t... I>
[[gnu::always_inline]] inline void mix_live_values(LiveValues<T>& v, std::index_sequence<I...>) {
    ((v[I] = v[I] * Factor + v[(I + 1) % LIVE_VALUES]), ...);
}

constexpr int BODY_FIRST = 1;
constexpr int BODY_FACTOR = 3;
constexpr int DRIVER_FIRST = 100;
constexpr int DRIVER_FACTOR = 5;

template <int Factor, typename T>
LiveValues<T> live_values_after(int first, int rounds) {
    LiveValues<T> v;
    for (std::size_t i = 0; i < LIVE_VALUES; ++i)
        v[i] = T{} + static_cast<std::uint32_t>(first + static_cast<int>(i));
    for (int round = 0; round < rounds; ++round)
        mix_live_values<Factor>(v, std::make_index_sequence<LIVE_VALUES>());
    return v;
}

template <typename T>
bool same_values(const LiveValues<T>& a, const LiveValues<T>& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

template <typename T>
LiveValues<T> live_body_result;

template <typename T>
void live_values_body(StreamContext* context) {
    LiveValues<T> v = live_values_after<BODY_FACTOR, T>(BODY_FIRST, 0);
    for (int round = 0; round < LIVE_ROUNDS; ++round) {
        stream_yield(context, CHANNEL_IN1);
        mix_live_values<BODY_FACTOR>(v, std::make_index_sequence<LIVE_VALUES>());
    }
    live_body_result<T> = v;
    stream_yield(context, YIELD_DONE);
}

template <typename T>
void expect_live_values_kept() {
    StreamContext context{};
    create_first_context(context);
    LiveValues<T> v = live_values_after<DRIVER_FACTOR, T>(DRIVER_FIRST, 0);
    for (int code = CHANNEL_IN1; code != YIELD_DONE;) {
        context.body = live_values_body<T>;
        code = stream_resume(&context);
        mix_live_values<DRIVER_FACTOR>(v, std::make_index_sequence<LIVE_VALUES>());
    }
    EXPECT_TRUE(same_values(live_body_result<T>, live_values_after<BODY_FACTOR, T>(BODY_FIRST, LIVE_ROUNDS)))
        << "body side";
    EXPECT_TRUE(same_values(v, live_values_after<DRIVER_FACTOR, T>(DRIVER_FIRST, LIVE_ROUNDS + 1))) << "driver side";
}

TEST(Switch, PreservesFloatingPointValuesOnBothSides) { expect_live_values_kept<double>(); }

TEST(Switch, PreservesVectorValuesOnBothSides) { expect_live_values_kept<UnsignedLanes>(); }

#if defined(__powerpc64__)
// POWER also preserves the condition register fields cr2 to cr4 and VRSAVE,
// which no value of a program can be made to live in: each side sets them to
// a pattern of its own right before its half of the switch and reads them
// right after it.
struct PowerSpecialRegisters {
    std::uint32_t condition_fields; // cr2 to cr4, the rest masked off
    std::uint32_t vrsave;
    bool operator==(const PowerSpecialRegisters&) const = default;
};
constexpr std::uint32_t CR2_TO_CR4 = 0x00FFF000;

[[gnu::always_inline]] inline void set_power_special(PowerSpecialRegisters r) {
    asm volatile("mtcrf 0x38, %0\n\tmtvrsave %1" : : "r"(r.condition_fields), "r"(r.vrsave) : "cr2", "cr3", "cr4");
}

[[gnu::always_inline]] inline PowerSpecialRegisters power_special() {
    PowerSpecialRegisters r;
    asm volatile("mfcr %0\n\tmfvrsave %1" : "=r"(r.condition_fields), "=r"(r.vrsave));
    r.condition_fields &= CR2_TO_CR4;
    return r;
}

PowerSpecialRegisters power_pattern(std::uint32_t side, int round) {
    return {(side * 0x00123000 + static_cast<std::uint32_t>(round) * 0x00101000) & CR2_TO_CR4,
            side * 0x01010000 + static_cast<std::uint32_t>(round)};
}
constexpr std::uint32_t BODY_SIDE = 0xA5;
constexpr std::uint32_t DRIVER_SIDE = 0x5A;

void power_special_body(StreamContext* context) {
    for (int round = 0; round < LIVE_ROUNDS; ++round) {
        set_power_special(power_pattern(BODY_SIDE, round));
        stream_yield(context, CHANNEL_IN1);
        seen.push_back(power_special() == power_pattern(BODY_SIDE, round) ? 1 : 0);
    }
    stream_yield(context, YIELD_DONE);
}

TEST(Switch, PreservesConditionFieldsAndVrsaveOnBothSides) {
    reset_observations();
    const PowerSpecialRegisters before = power_special();
    StreamContext context{};
    create_first_context(context);
    context.body = power_special_body;
    std::vector<int> driver_kept;
    for (int round = 0, code = CHANNEL_IN1; code != YIELD_DONE; ++round) {
        set_power_special(power_pattern(DRIVER_SIDE, round));
        code = stream_resume(&context);
        driver_kept.push_back(power_special() == power_pattern(DRIVER_SIDE, round) ? 1 : 0);
    }
    set_power_special(before);
    EXPECT_EQ(seen, std::vector<int>(LIVE_ROUNDS, 1)) << "body side";
    EXPECT_EQ(driver_kept, std::vector<int>(LIVE_ROUNDS + 1, 1)) << "driver side";
}
#endif

// What stream_create moves, per machine: the trampoline's frame and what
// stream_yield saved below it (the switch files draw both), and the
// alignment the ABI keeps the stack pointer at.
#if defined(__x86_64__)
constexpr std::ptrdiff_t PARKED_BLOCK_BYTES = 72;
constexpr std::intptr_t STACK_ALIGNMENT = 16;
#elif defined(__aarch64__)
constexpr std::ptrdiff_t PARKED_BLOCK_BYTES = 176;
constexpr std::intptr_t STACK_ALIGNMENT = 16;
#elif defined(__riscv)
constexpr std::ptrdiff_t PARKED_BLOCK_BYTES = 224;
constexpr std::intptr_t STACK_ALIGNMENT = 16;
#elif defined(__powerpc64__)
constexpr std::ptrdiff_t PARKED_BLOCK_BYTES = 592;
constexpr std::intptr_t STACK_ALIGNMENT = 16;
#elif defined(__s390x__)
constexpr std::ptrdiff_t PARKED_BLOCK_BYTES = 232;
constexpr std::intptr_t STACK_ALIGNMENT = 8;
#elif defined(__mips__)
constexpr std::ptrdiff_t PARKED_BLOCK_BYTES = 176;
constexpr std::intptr_t STACK_ALIGNMENT = 16;
#elif defined(__arm__) && defined(__SOFTFP__)
constexpr std::ptrdiff_t PARKED_BLOCK_BYTES = 56;
constexpr std::intptr_t STACK_ALIGNMENT = 8;
#elif defined(__arm__)
constexpr std::ptrdiff_t PARKED_BLOCK_BYTES = 120;
constexpr std::intptr_t STACK_ALIGNMENT = 8;
#elif defined(__i386__)
constexpr std::ptrdiff_t PARKED_BLOCK_BYTES = 36;
constexpr std::intptr_t STACK_ALIGNMENT = 16;
#else
#error "state the size of a parked body's block and the stack alignment of this architecture"
#endif

// A Channel holds three pointers and 8 bytes more.
constexpr int CHANNEL_BYTES = sizeof(void*) == 8 ? 32 : 20;

// A walk of the unwinder from a body's frame: how many frames it passed, how
// many of them lay in the trampoline, and whether the last one did.
struct UnwindWalk {
    static constexpr int most_frames = 64;
    int depth = 0;
    int in_trampoline = 0;
    bool last_in_trampoline = false;
};

_Unwind_Reason_Code note_frame(_Unwind_Context* unwind, void* argument) {
    auto* walk = static_cast<UnwindWalk*>(argument);
    const std::uintptr_t ip = _Unwind_GetIP(unwind);
    if (ip == 0) // the unwinder's mark past the outermost frame
        return _URC_NO_REASON;
    const auto trampoline = reinterpret_cast<std::uintptr_t>(&stream_trampoline);
    walk->last_in_trampoline = ip > trampoline && ip < trampoline + 256;
    walk->in_trampoline += walk->last_in_trampoline ? 1 : 0;
    return ++walk->depth < UnwindWalk::most_frames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

// Where the caller's frame ends on the machine stack. The address of a local
// would not do: a sanitizer build may keep locals in frames of its own.
[[gnu::noinline]] std::uint8_t* stack_below_caller() { return static_cast<std::uint8_t*>(__builtin_frame_address(0)); }

// The body's frames sit in its region, and a backtrace taken there ends at
// the trampoline instead of running into the driver's stack or repeating the
// trampoline's frame.
void locate_body(StreamContext* context) {
    seen.push_back(static_cast<int>(context->stack_top - stack_below_caller()));
    UnwindWalk walk;
    _Unwind_Backtrace(note_frame, &walk);
    seen.push_back(walk.depth);
    seen.push_back(walk.last_in_trampoline && walk.in_trampoline == 1 ? 1 : 0);
    stream_yield(context, YIELD_DONE);
}

// Fills the stack below the caller's frame, deeper than the trampoline's gap
// and the first region reach, with words that look like a return address
// into create_first_context, a function with unwind tables: what the
// trampoline and the switch leave there is then no zero by chance, and an
// unwinder that reads a stale word as the trampoline's return address walks
// on instead of stopping.
constexpr std::size_t DIRTIED_STACK_WORDS = 2 * (STREAM_GAP_SIZE + 2 * STREAM_REGION_SIZE) / sizeof(std::uintptr_t);

[[gnu::noinline]] void dirty_stack_below() {
    std::uintptr_t words[DIRTIED_STACK_WORDS];
    const std::uintptr_t inside = reinterpret_cast<std::uintptr_t>(&create_first_context) + 8;
    for (std::uintptr_t& word : words)
        word = inside;
    asm volatile("" : : "r"(words) : "memory"); // the stores stay
}

TEST(StreamCreate, FirstRegionLiesBelowTheGapAndIsMarked) {
    reset_observations();
    StreamContext context{};
    std::uint8_t* const driver_stack = stack_below_caller();
    dirty_stack_below();
    const std::intptr_t next = stream_create(&context, STREAM_NO_REGION);
    const auto top = reinterpret_cast<std::intptr_t>(context.stack_top);

    EXPECT_EQ(context.stack_marker, STREAM_STACK_MARKER);
    EXPECT_EQ(context.stack_base, context.stack_top);
    EXPECT_EQ(top % STACK_ALIGNMENT, 0);
    // The region's top is 16 KiB below the low end of the gap, so the next
    // region base is 48 KiB below that low end.
    EXPECT_EQ(next, top - 2 * STREAM_REGION_SIZE);
    const std::intptr_t below_driver = reinterpret_cast<std::intptr_t>(driver_stack) - top;
    EXPECT_GE(below_driver, STREAM_GAP_SIZE + STREAM_REGION_SIZE);
    EXPECT_LT(below_driver, STREAM_GAP_SIZE + STREAM_REGION_SIZE + 4096);
    // Parked: the live block holds the trampoline's frame (the context slot)
    // and what stream_yield saved, and code is 1 so the next resume switches.
    EXPECT_EQ(context.stack_top - context.body_sp, PARKED_BLOCK_BYTES);
    EXPECT_EQ(context.code, CHANNEL_IN1);
    for (int slot = 0; slot < STREAM_CHANNEL_COUNT; ++slot) {
        EXPECT_EQ(context.channels[slot].owner_offset, slot * CHANNEL_BYTES);
        EXPECT_EQ(context.channels[slot].id, slot + 1);
        EXPECT_EQ(context.channels[slot].cur, nullptr);
    }

    context.body = locate_body;
    EXPECT_EQ(stream_resume(&context), YIELD_DONE);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_GT(seen[0], 0);
    EXPECT_LT(seen[0], STREAM_REGION_SIZE);
    EXPECT_LE(seen[1], 6) << "the backtrace should end at the trampoline";
    EXPECT_EQ(seen[2], 1);
}

// Frames are also linked by frame pointers (AArch64's x29, RISC-V's s0,
// i386's ebp) or, on POWER, by back chain words, which code may walk instead
// of the unwind tables. From a body's frame the chain stays in the body's region and ends
// at the trampoline, which leaves 0 there: the links into the old gap that a
// moved block holds are never followed. GCC keeps the frame pointer of the
// walking body on request; POWER keeps every back chain.
#if defined(__powerpc64__) ||                                                                                          \
    ((defined(__aarch64__) || defined(__riscv) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__))
#if defined(__riscv)
// s0 is the frame's CFA; the caller's s0 lies 16 bytes below it.
const void* previous_frame(const void* frame) { return static_cast<const void* const*>(frame)[-2]; }
#else
// The frame pointer (or r1) points at the caller's frame pointer (or back chain).
const void* previous_frame(const void* frame) { return *static_cast<const void* const*>(frame); }
#endif

#if defined(__powerpc64__)
void walk_frame_chain_body(StreamContext* context) {
#else
[[gnu::optimize("no-omit-frame-pointer")]] void walk_frame_chain_body(StreamContext* context) {
#endif
    const std::uint8_t* const low = context->stack_top - STREAM_REGION_SIZE;
    int links = 0;
    bool inside = true;
    const void* frame = __builtin_frame_address(0);
    for (; frame != nullptr && links < UnwindWalk::most_frames; ++links) {
        const auto* at = static_cast<const std::uint8_t*>(frame);
        inside = inside && at >= low && at < context->stack_top;
        if (!inside)
            break;
        frame = previous_frame(frame);
    }
    seen.push_back(inside && frame == nullptr ? links : -1);
    stream_yield(context, YIELD_DONE);
}

TEST(StreamCreate, FrameChainEndsAtTheTrampoline) {
    reset_observations();
    StreamContext context{};
    create_first_context(context);
    context.body = walk_frame_chain_body;
    EXPECT_EQ(stream_resume(&context), YIELD_DONE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GT(seen[0], 0) << "the chain leaves the region or does not end";
    EXPECT_LE(seen[0], 6);
}
#endif

TEST(StreamCreate, RecreatedContextKeepsItsRegionAndHandsTheOneGivenOn) {
    StreamContext context{};
    const std::intptr_t first_next = stream_create(&context, STREAM_NO_REGION);
    const std::uint8_t* region_top = context.stack_base;
    // A context created before is parked again in its own region; the region
    // passed in is not used and is handed on.
    const std::intptr_t given = first_next;
    const std::intptr_t next = stream_create(&context, given);
    EXPECT_EQ(context.stack_top, region_top);
    EXPECT_EQ(context.stack_base, region_top);
    EXPECT_EQ(next, given);

    reset_observations();
    context.body = locate_body;
    EXPECT_EQ(stream_resume(&context), YIELD_DONE);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(StreamCreate, SecondContextTakesTheNextRegion) {
    StreamContext first{};
    StreamContext second{};
    const std::intptr_t next = stream_create(&first, STREAM_NO_REGION);
    const std::intptr_t after = stream_create(&second, next);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(second.stack_top), next + STREAM_REGION_SIZE);
    EXPECT_EQ(after, next - STREAM_REGION_SIZE);

    reset_observations();
    first.body = locate_body;
    second.body = locate_body;
    EXPECT_EQ(stream_resume(&second), YIELD_DONE);
    EXPECT_EQ(stream_resume(&first), YIELD_DONE);
    EXPECT_EQ(seen.size(), 6u);
}

// ---- Sanitizer builds --------------------------------------------------------
// A parked body's frames must stay the body's while the driver runs. With
// detect_stack_use_after_return, AddressSanitizer keeps frames in fake stacks
// of its own and, after an exception, frees every frame that lies below the
// stack pointer; without being told about the switches it takes the parked
// body for such frames and hands its locals to the driver.

constexpr int PARKED_LOCAL_SIZE = 200;
constexpr int DRIVER_CALLS = 1 << 16; // more frames of that size than a thread's fake stack holds

[[gnu::noinline]] void fill_bytes(volatile std::uint8_t* bytes, int n, std::uint8_t value) {
    for (int i = 0; i < n; ++i)
        bytes[i] = value;
}

[[gnu::noinline]] int count_bytes(const volatile std::uint8_t* bytes, int n, std::uint8_t value) {
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += bytes[i] == value ? 1 : 0;
    return count;
}

// A frame of the same size as the body's, on the driver's side.
[[gnu::noinline]] int driver_frame() {
    std::uint8_t bytes[PARKED_LOCAL_SIZE];
    fill_bytes(bytes, PARKED_LOCAL_SIZE, 'd');
    return count_bytes(bytes, PARKED_LOCAL_SIZE, 'd');
}

void parked_local_body(StreamContext* context) {
    std::uint8_t bytes[PARKED_LOCAL_SIZE];
    fill_bytes(bytes, PARKED_LOCAL_SIZE, 'b');
    stream_yield(context, CHANNEL_IN1);
    seen.push_back(count_bytes(bytes, PARKED_LOCAL_SIZE, 'b'));
    stream_yield(context, YIELD_DONE);
}

TEST(Switch, ParkedBodyKeepsItsLocalsWhileTheDriverThrowsAndCalls) {
    reset_observations();
    StreamContext context{};
    create_first_context(context);
    context.body = parked_local_body;
    ASSERT_EQ(stream_resume(&context), CHANNEL_IN1);

    try {
        throw std::runtime_error("while the body is parked");
    } catch (const std::runtime_error&) {
    }
    int driver_bytes = 0;
    for (int call = 0; call < DRIVER_CALLS; ++call)
        driver_bytes += driver_frame();
    EXPECT_EQ(driver_bytes, DRIVER_CALLS * PARKED_LOCAL_SIZE);

    EXPECT_EQ(stream_resume(&context), YIELD_DONE);
    EXPECT_EQ(seen, (std::vector<int>{PARKED_LOCAL_SIZE}));
}

} // namespace
