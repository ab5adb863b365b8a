// typo-reapply's fast matching against the step-by-step one, for any
// original text and an edit of its rendering: the second stream replaces a
// stretch of the rendering whose place and length its first two bytes give,
// or, when the first byte is 0xFF, is the whole edited copy. The served logs
// must be EDITED's backward log and one entry per occurrence, and the text
// what typo-restore makes of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.h"
#include "typo_reapply/reapply_oracle.h"
#include "typo_restore/typo_restore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzCase c = decode_fuzz_input(data, size, 2);
    const std::string& text = c.streams[0];
    const std::string& change = c.streams[1];
    const PackedParts parts = pack_directly(text);
    std::string edited;
    if (change.size() >= 2 && static_cast<std::uint8_t>(change[0]) == 0xFF) {
        edited = change.substr(1);
    } else {
        const std::size_t at = change.empty() ? 0 : static_cast<std::uint8_t>(change[0]) * parts.ascii.size() / 255;
        const std::size_t cut = change.size() < 2 ? 0 : static_cast<std::uint8_t>(change[1]) % 32;
        edited = parts.ascii;
        edited.replace(std::min(at, edited.size()), cut, change.size() < 2 ? "" : change.substr(2));
    }
    const bool keep = !change.empty() && (change[0] & 1) != 0;
    const std::uint32_t room = c.plan.input_windows.empty() ? 65536 : c.plan.input_windows[0];

    const Reapplied fast = reapply(typo_reapply::fast_match, parts, edited, keep, room);
    const Reapplied reference = reapply(typo_reapply::reference_match, parts, edited, keep, room);
    if (fast.choices != reference.choices || fast.origin != reference.origin ||
        fast.outcome.fixed_pairs != reference.outcome.fixed_pairs ||
        fast.outcome.segment_pairs != reference.outcome.segment_pairs ||
        fast.outcome.moves != reference.outcome.moves || fast.outcome.too_far != reference.outcome.too_far)
        std::abort();
    if (fast.backward != expected_backward_log(edited))
        std::abort();
    std::size_t occurrences = 0;
    for (char entry : fast.backward)
        occurrences += entry == '1';
    if (fast.choices.size() != occurrences)
        std::abort();
    if (!edited.empty() && edited == parts.ascii && fast.text != text)
        std::abort();
    const MemoryRun restored = run_body(typo_restore::filter_body, {edited, fast.backward, fast.choices}, c.plan);
    if (restored.output != fast.text)
        std::abort();
    return 0;
}
