// The backward log, a window at a time.
//
// The reference body writes the entry of position p right after byte p + 127
// is taken, so that between windows the entries of the last 127 positions
// (or of all positions, while fewer have been seen) are held. This body holds
// exactly those entries too, oldest first, in `held`, and per window
//   1. decides the newest held entry with the window's first byte,
//   2. writes the held entries that the window pushes out of the delay window,
//   3. marks the window's bytes that go out as well straight into the output
//      window, as many as fit at a time, and
//   4. marks the window's last bytes into `held`; the very last byte's entry
//      stays '0' until the next window (or the end) decides it.
// It thus writes the same entries between the same refills as the reference
// body, and its output windows fill, and are handed over, at the same points.
//
// The body and its marking loop are the kernel digraph_log_kernel.h, compiled
// once per vector form; the program runs the widest form the processor has.
#include <bit>
#include <cstring>

#include "digraph_log/digraph_log.h"
#include "digraph_log/digraph_marks.h"

namespace digraph_log {

namespace {

// Entries held between windows; the reference body holds as many.
constexpr std::uint32_t HELD_LIMIT = DELAY_WINDOW - 1;

} // namespace

#define TYPOTRIP_VECTOR_KERNEL "digraph_log/digraph_log_kernel.h"
#include "vectors/each_form.h"

constexpr vectors::FormTable<StreamBody> FAST_BODIES = TYPOTRIP_FORM_TABLE(digraph_body);
constexpr vectors::FormTable<MarkFunction> MARK_FORMS = TYPOTRIP_FORM_TABLE(mark_digraphs);

TYPOTRIP_DEFINE_BODIES(FAST_BODIES)

const vectors::FormTable<MarkFunction>& mark_forms() { return MARK_FORMS; }

} // namespace digraph_log
