// AddressSanitizer builds only (TYPOTRIP_SANITIZE): stream_resume and
// stream_yield announce every switch between the driver's stack and a body's
// region to the sanitizer, then call the switch itself. Unannounced, the
// sanitizer takes a parked body for dead frames of the driver: with
// detect_stack_use_after_return its fake stack holds the body's locals next
// to the driver's, and after an exception in the driver it frees every frame
// that lies below the driver's stack pointer, the parked body's included.
//
// The build gives the switch file's two entry points the names
// stream_switch_resume and stream_switch_yield (lib/runtime/CMakeLists.txt), so
// this works for every switch file. The trampoline calls stream_switch_yield
// itself at two moments that need nothing more: when stream_create parks the
// body (nothing but assembly runs on the body's side; that resume is not
// announced either), and after the body returned (stream_body_entry has
// announced that switch). The release build has none of this: there
// stream_resume and stream_yield are the switch itself.
#include "runtime/stream.h"
#include "runtime/stream_sanitizer.h"

#if !STREAM_ADDRESS_SANITIZER
#error "stream_fibers.cpp is for AddressSanitizer builds (TYPOTRIP_SANITIZE) only"
#endif

#include <sanitizer/common_interface_defs.h>

#include <cstddef>

extern "C" {
int stream_switch_resume(StreamContext* context);
void stream_switch_yield(StreamContext* context, int code);
}

// Code on either side of a switch must not have a frame of its own in the
// sanitizer's fake stacks: those are exchanged by the switch.
#define STREAM_SWITCH_CODE __attribute__((no_sanitize("address"), noinline))

namespace {

// The driver's stack, as the sanitizer reported it when the driver last
// switched to a body; the body switches back to it.
const void* driver_stack_bottom;
std::size_t driver_stack_size;

// The body the trampoline is about to start, for stream_body_entry.
StreamBody starting_body;

// What the trampoline calls in place of the body: the first switch to a body
// ends here, and a body that returns switches back from here.
STREAM_SWITCH_CODE void stream_body_entry(StreamContext* context) {
    const StreamBody body = starting_body;
    __sanitizer_finish_switch_fiber(nullptr, &driver_stack_bottom, &driver_stack_size);
    body(context);
    // The trampoline yields YIELD_DONE next, and a finished body is never
    // resumed: its fake stack goes.
    __sanitizer_start_switch_fiber(nullptr, driver_stack_bottom, driver_stack_size);
}

} // namespace

extern "C" STREAM_SWITCH_CODE int stream_resume(StreamContext* context) {
    if (context->code == 0)
        return stream_switch_resume(context); // stream_create parks the body: assembly only, on this stack

    // The trampoline reads the body only when the body starts, which may be
    // this resume; it then starts stream_body_entry instead.
    const StreamBody body = context->body;
    starting_body = body;
    context->body = stream_body_entry;

    void* driver_fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&driver_fake_stack, context->stack_top - STREAM_REGION_SIZE, STREAM_REGION_SIZE);
    const int code = stream_switch_resume(context);
    __sanitizer_finish_switch_fiber(driver_fake_stack, nullptr, nullptr);

    context->body = body;
    return code;
}

extern "C" STREAM_SWITCH_CODE void stream_yield(StreamContext* context, int code) {
    void* body_fake_stack = nullptr;
    // After YIELD_DONE the body is never resumed: its fake stack goes.
    __sanitizer_start_switch_fiber(code == YIELD_DONE ? nullptr : &body_fake_stack, driver_stack_bottom,
                                   driver_stack_size);
    stream_switch_yield(context, code);
    __sanitizer_finish_switch_fiber(body_fake_stack, &driver_stack_bottom, &driver_stack_size);
}
